// The page draws with the system's faces first and takes its own faces
// (faces.ts) once what it first shows is in: on a slow link no font shares
// the line with the code and the answers of the first screen. The root
// element's data-fonts says where they are ("coming", then "in").
let coming: Promise<void> | null = null;

/** Brings the page's own faces, once; settles when they are in (or failed: the system's stay). */
export function loadFonts(): Promise<void> {
  coming ??= (async () => {
    const root = document.documentElement;
    root.dataset.fonts = "coming";
    try {
      await import("./faces");
      // the text drawn with them asks for its pieces at the next layout
      await new Promise((drawn) => requestAnimationFrame(drawn));
      await document.fonts?.ready;
    } catch {
      // a face that does not come leaves the system's in its place
    }
    root.dataset.fonts = "in";
  })();
  return coming;
}

/** The first screen is in: its own faces follow, once it has been drawn. */
export function fontsAfterThisScreen(): void {
  if (!coming) requestAnimationFrame(() => void loadFonts());
}
