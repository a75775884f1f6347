// A text as a QR code picture, drawn by the encoder loaded on first use; an
// empty square of the same size stands in until it is drawn.
import { useEffect, useState } from "react";

const SIZE = 132;

export function QrPicture({ text }: { text: string }) {
  const [svg, setSvg] = useState<{ text: string; src: string } | null>(null);
  useEffect(() => {
    if (!text) return;
    let live = true;
    void import("qrcode").then((qr) =>
      qr.toString(text, { type: "svg", margin: 0, color: { dark: "#000000", light: "#ffffff" } }),
    ).then((picture) => {
      if (live) setSvg({ text, src: `data:image/svg+xml;charset=utf-8,${encodeURIComponent(picture)}` });
    }, () => {});
    return () => {
      live = false;
    };
  }, [text]);
  if (!svg || svg.text !== text) return <span className="web-qr" style={{ width: SIZE, height: SIZE }} aria-hidden="true" />;
  return <img className="web-qr" src={svg.src} alt={text} width={SIZE} height={SIZE} />;
}
