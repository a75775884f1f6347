// How the terminal pane cuts waiting output into writes for the widget.

/**
 * The next write out of `pieces`, taken from them, at most `budget`
 * characters: pieces go whole while they fit, one longer than that is cut
 * (never between the two halves of a surrogate pair).
 */
export function takeWrite(pieces: string[], budget: number): string {
  const first = pieces[0];
  if (first.length > budget) {
    const code = first.charCodeAt(budget - 1);
    const split = code >= 0xd800 && code <= 0xdbff;
    const cut = !split ? budget : budget > 1 ? budget - 1 : budget + 1;
    pieces[0] = first.slice(cut);
    return first.slice(0, cut);
  }
  let size = first.length;
  let count = 1;
  while (count < pieces.length && size + pieces[count].length <= budget) size += pieces[count++].length;
  return count === 1 ? pieces.shift()! : pieces.splice(0, count).join("");
}
