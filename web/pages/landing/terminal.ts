/** The landing page's terminal replay: its script and when each line appears. */

/** How a line is drawn: a command, a tool step, a summary, plain output or an empty line. */
export type TerminalLineKind = "cmd" | "tool" | "done" | "out" | "blank";

export interface TerminalLine {
  kind: TerminalLineKind;
  text: string;
}

/** Pause before a line appears, by the kind of that line. */
export function delayBefore(kind: TerminalLineKind): number {
  if (kind === "cmd") return 800;
  if (kind === "blank") return 200;
  return 400;
}

/** When each line appears, in ms after playback starts: the first at once, then each after its pause. */
export function lineTimes(script: readonly TerminalLine[]): number[] {
  const times: number[] = [];
  let at = 0;
  script.forEach((line, index) => {
    if (index > 0) at += delayBefore(line.kind);
    times.push(at);
  });
  return times;
}

/** The fixed script. */
export const TERMINAL_SCRIPT: readonly TerminalLine[] = [
  { kind: "cmd", text: "$ quorix login" },
  { kind: "out", text: "Opening the browser to approve code K7QX-92MD ... approved." },
  { kind: "blank", text: "" },
  { kind: "cmd", text: '$ quorix new "Thermal drift in perovskite cells"' },
  { kind: "out", text: "Created paper p_8f3a21" },
  { kind: "blank", text: "" },
  { kind: "cmd", text: '$ quorix chat p_8f3a21 "Draft the methods from my lab notes"' },
  { kind: "tool", text: "→ file_read lab-notes-2024-03.md" },
  { kind: "tool", text: "→ chunk_read_outline" },
  { kind: "tool", text: "→ chunk_write 2. Methods" },
  { kind: "tool", text: "→ ref_add 10.1038/s41560-023-01234-5" },
  { kind: "done", text: "✓ Methods drafted · 612 words · 3 references" },
  { kind: "blank", text: "" },
  { kind: "cmd", text: "$ quorix export p_8f3a21 --pdf --template nature" },
  { kind: "out", text: "Saved thermal-drift-perovskite.pdf (9 pages)" },
];
