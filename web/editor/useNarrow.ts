import { useEffect, useState } from "preact/hooks";
import { NARROW_WIDTH } from "../lib/theme";

/** True while the window is narrower than the width below which screens drop their side columns. */
export function useNarrow(): boolean {
  const [narrow, setNarrow] = useState(() => window.innerWidth < NARROW_WIDTH);
  useEffect(() => {
    const onResize = () => setNarrow(window.innerWidth < NARROW_WIDTH);
    window.addEventListener("resize", onResize);
    return () => window.removeEventListener("resize", onResize);
  }, []);
  return narrow;
}
