import { useEffect, useState } from "preact/hooks";
import type { RevealQueue } from "./revealqueue";

/** The texts revealing chunks show now, by chunk id; a new map on every change of the queue. */
export function useRevealTexts(reveals: RevealQueue, chunkIds: readonly string[]): Map<string, string> {
  const read = () => {
    const map = new Map<string, string>();
    if (reveals.size === 0) return map;
    for (const id of chunkIds) {
      const shown = reveals.shown(id);
      if (shown !== undefined) map.set(id, shown);
    }
    return map;
  };
  const [texts, setTexts] = useState(read);
  useEffect(() => {
    setTexts(read());
    return reveals.subscribe(() => setTexts(read()));
    // The chunk ids only matter through the queue's own contents.
  }, [reveals, chunkIds]);
  return texts;
}
