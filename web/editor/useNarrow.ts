import { useEffect, useState } from "preact/hooks";
import { NARROW_WIDTH } from "../lib/theme";

/** True while the window is narrower than `width` px, following its resizes. */
export function useNarrowerThan(width: number): boolean {
  const [narrow, setNarrow] = useState(() => window.innerWidth < width);
  useEffect(() => {
    const onResize = () => setNarrow(window.innerWidth < width);
    onResize();
    window.addEventListener("resize", onResize);
    return () => window.removeEventListener("resize", onResize);
  }, [width]);
  return narrow;
}

/** True while the window is narrower than the width below which screens drop their side columns. */
export function useNarrow(): boolean {
  return useNarrowerThan(NARROW_WIDTH);
}
