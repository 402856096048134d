import { useEffect, useState } from "preact/hooks";
import type { RevealQueue } from "./revealqueue";

/** The text a reveal shows now for one chunk (undefined when none runs); only this chunk re-renders per frame. */
export function useRevealText(reveals: RevealQueue, chunkId: string): string | undefined {
  const [text, setText] = useState(() => reveals.shown(chunkId));
  useEffect(() => {
    setText(reveals.shown(chunkId));
    return reveals.subscribe(() => setText(reveals.shown(chunkId)));
  }, [reveals, chunkId]);
  return text;
}
