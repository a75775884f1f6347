// What the players tab checks before a name reaches the server: a running
// server gets it inside a console command.
export const PLAYER_NAME = /^[A-Za-z0-9_]{1,16}$/;

export function validPlayerName(name: string): boolean {
  return PLAYER_NAME.test(name);
}

/** Which list a world folder's live player stands in: nether, end, overworld or none. */
export function realmOfWorld(world: string): "overworld" | "nether" | "end" | null {
  if (world.includes(":")) return null;
  if (world.endsWith("_nether")) return "nether";
  if (world.endsWith("_the_end")) return "end";
  return "overworld";
}
