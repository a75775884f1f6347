// Every screen of the window in Korean at 1440, 1280 and 390 pixels: axe finds
// no moderate, serious or critical fault (a long file in the editor and a long
// log make their views scroll), English leaves no Korean outside user data, a
// phone width neither scrolls sideways, nor leaves a control past the edge, nor
// shows the title bar, the picture matches its approved one, and Tab reaches
// every control with a visible ring.
import { after, before, describe, test } from "node:test";
import { ready, screenPass, setUp, tearDown } from "./support/final-pass.mjs";

describe("the final pass over every screen in Korean", { skip: ready ? false : "needs the built program, the front end, sshd, python3 and Chromium" }, () => {
  before(setUp);
  after(tearDown);

  test("every screen in Korean at every width", async () => {
    await screenPass("ko");
  });
});
