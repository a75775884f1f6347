// A picture at an integer zoom without smoothing; a Minecraft texture with
// an animation record plays its frames on a canvas, one tick being 50 ms.
import { Pause, Play } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import type { TextureAnimation } from "../../bindings";
import { translate } from "../../i18n/runtime";
import { contentApi } from "../api";
import { animationFrames, pictureZoom } from "./model";

const TICK_MS = 50;

export function ImageView({ id, path, image }: { id: string; path: string; image: string }) {
  const [size, setSize] = useState<{ width: number; height: number } | null>(null);
  const [record, setRecord] = useState<TextureAnimation | null>(null);
  const [playing, setPlaying] = useState(true);
  const [frame, setFrame] = useState(0);
  const canvas = useRef<HTMLCanvasElement>(null);
  const picture = useRef<HTMLImageElement | null>(null);
  const clock = useRef({ start: performance.now(), heldAt: 0 });

  useEffect(() => {
    const img = new Image();
    img.onload = () => {
      picture.current = img;
      setSize({ width: img.naturalWidth, height: img.naturalHeight });
    };
    img.src = image;
    contentApi.readTextureAnimation?.(id, path).then(setRecord, () => setRecord(null));
  }, [id, path, image]);

  const plan = size && record ? animationFrames(record, size.width, size.height) : null;
  const animated = plan && plan.frames.length >= 2 ? plan : null;
  const shownWidth = animated ? animated.width : size?.width ?? 0;
  const shownHeight = animated ? animated.height : size?.height ?? 0;
  const zoom = pictureZoom(shownWidth, shownHeight);
  const loopTicks = animated ? animated.frames.reduce((n, f) => n + f.ticks, 0) : 0;

  useEffect(() => {
    if (!animated || !playing) return;
    let handle = 0;
    const draw = () => {
      const ctx = canvas.current?.getContext("2d");
      const img = picture.current;
      if (ctx && img) {
        let t = ((performance.now() - clock.current.start) / TICK_MS) % loopTicks;
        let at = 0;
        while (t >= animated.frames[at].ticks) t -= animated.frames[at].ticks, at++;
        const current = animated.frames[at];
        const next = animated.frames[(at + 1) % animated.frames.length];
        ctx.imageSmoothingEnabled = false;
        ctx.globalAlpha = 1;
        ctx.clearRect(0, 0, animated.width, animated.height);
        ctx.drawImage(img, 0, current.index * animated.height, animated.width, animated.height, 0, 0, animated.width, animated.height);
        if (record?.interpolate) {
          ctx.globalAlpha = t / current.ticks;
          ctx.drawImage(img, 0, next.index * animated.height, animated.width, animated.height, 0, 0, animated.width, animated.height);
        }
        setFrame(at);
      }
      handle = requestAnimationFrame(draw);
    };
    handle = requestAnimationFrame(draw);
    return () => cancelAnimationFrame(handle);
  }, [animated, playing, loopTicks, record]);

  const toggle = () => {
    if (playing) setPlaying(false);
    else {
      // playing again starts the held frame from its beginning
      const before = animated ? animated.frames.slice(0, frame).reduce((n, f) => n + f.ticks, 0) : 0;
      clock.current.start = performance.now() - before * TICK_MS;
      setPlaying(true);
    }
  };

  return (
    <div className="image-view">
      <div className="image-stage">
        {animated ? (
          <canvas ref={canvas} width={animated.width} height={animated.height}
            style={{ width: animated.width * zoom, height: animated.height * zoom, imageRendering: "pixelated" }} />
        ) : (
          <img src={image} alt={path} style={size ? { width: size.width * zoom, height: size.height * zoom, imageRendering: "pixelated" } : undefined} />
        )}
      </div>
      {size && (
        <div className="image-facts">
          <span className="mono">{translate("{0} × {1}", [shownWidth, shownHeight])}</span>
          {animated && <span>{translate("{0}칸 · 한 바퀴 {1}초", [animated.frames.length, ((loopTicks * TICK_MS) / 1000).toFixed(2)])}</span>}
          {zoom > 1 && <span>{translate("{0}배로 키워 보는 중", [zoom])}</span>}
          {animated && (
            <>
              <button type="button" className="icon-button" aria-label={playing ? translate("멈추기") : translate("움직이기")} onClick={toggle}>
                {playing ? <Pause size={14} /> : <Play size={14} />}
              </button>
              <span className="mono">{translate("{0} / {1}", [frame + 1, animated.frames.length])}</span>
            </>
          )}
        </div>
      )}
    </div>
  );
}
