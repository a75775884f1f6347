// Picks the content tab's screen; each screen starts afresh when the tab opens.
import "./content.css";
import type { ContentTabId } from "../app/navigation";
import type { ServerRow } from "../servers/state";
import { AddonsTab } from "./addons/AddonsTab";
import { BackupsTab } from "./backups/BackupsTab";
import { FilesTab } from "./files/FilesTab";
import { PlayersTab } from "./players/PlayersTab";
import { WorldsTab } from "./worlds/WorldsTab";

export function ContentTab({ server, tab }: { server: ServerRow; tab: ContentTabId }) {
  switch (tab) {
    case "files":
      return <FilesTab server={server} />;
    case "addons":
      return <AddonsTab server={server} />;
    case "worlds":
      return <WorldsTab server={server} />;
    case "players":
      return <PlayersTab server={server} />;
    case "backups":
      return <BackupsTab server={server} />;
  }
}
