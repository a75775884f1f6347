// The page's own faces: Inter for Latin letters and digits, Noto Sans KR for
// Hangul, JetBrains Mono for code. Each comes in pieces by unicode-range, so
// a page fetches only the pieces of the letters it shows (none of Hangul for
// a page without it); the build keeps of Noto Sans KR only its Hangul pieces.
import "@fontsource-variable/inter/wght.css";
import "@fontsource/jetbrains-mono/400.css";
import "@fontsource/jetbrains-mono/500.css";
import "@fontsource/noto-sans-kr/400.css";
import "@fontsource/noto-sans-kr/500.css";
import "@fontsource/noto-sans-kr/700.css";
