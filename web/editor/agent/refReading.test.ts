import { describe, expect, it } from "vitest";
import { keyClaimText, makeRefFetchEvent, refReadingView, skippedText } from "./refReading";
import type { RefFetchEvent } from "./types";

const start = (id: string, title = `Paper ${id}`) => makeRefFetchEvent("ref_fetch.start", id, { refTitle: title });
const done = (id: string, claims = 2, source?: string) =>
  makeRefFetchEvent("ref_fetch.done", id, { source, tldrPreview: `tl;dr ${id}`, keyClaimCount: claims });
const failed = (id: string) => makeRefFetchEvent("ref_fetch.failed", id, { error: "404" });

describe("reference-reading card", () => {
  it("seven references read, none failed: shows the six newest and counts those six", () => {
    const events: RefFetchEvent[] = [];
    for (let i = 1; i <= 7; i++) events.push(start(`r${i}`), done(`r${i}`));
    const v = refReadingView(events);
    expect(v.shown.map((e) => e.refId)).toEqual(["r7", "r6", "r5", "r4", "r3", "r2"]);
    expect(v.counts).toBe("6 done");
    expect(v).toMatchObject({ heading: "Refs read", dot: "done", fetching: false, failed: [] });
  });

  it.each<{ name: string; events: RefFetchEvent[]; counts: string; heading: string; dot: string; shown: string[]; failed: string[] }>([
    {
      name: "fetching, done and failed together",
      events: [start("a"), start("b"), done("a"), start("c"), failed("c"), start("d"), start("e"), done("e"), start("f")],
      counts: "3 fetching · 2 done · 1 failed",
      heading: "Reading refs",
      dot: "fetching",
      shown: ["f", "e", "d", "b", "a"],
      failed: ["c"],
    },
    {
      name: "only failures",
      events: [start("a"), failed("a"), failed("b")],
      counts: "0 done · 2 failed",
      heading: "Refs read",
      dot: "failed",
      shown: [],
      failed: ["b", "a"],
    },
    {
      name: "a restarted failed reference is shown again",
      events: [start("a"), failed("a"), start("a")],
      counts: "1 fetching · 0 done",
      heading: "Reading refs",
      dot: "fetching",
      shown: ["a"],
      failed: [],
    },
  ])("$name", ({ events, counts, heading, dot, shown, failed: failedIds }) => {
    const v = refReadingView(events);
    expect(v.counts).toBe(counts);
    expect(v.heading).toBe(heading);
    expect(v.dot).toBe(dot);
    expect(v.shown.map((e) => e.refId)).toEqual(shown);
    expect(v.failed.map((e) => e.refId)).toEqual(failedIds);
  });

  it("an entry first seen by a done event has the title (unknown)", () => {
    const v = refReadingView([done("z", 1, "semantic")]);
    expect(v.shown[0]).toMatchObject({ title: "(unknown)", status: "done", source: "semantic", keyClaimCount: 1 });
  });

  it.each([
    [0, null],
    [undefined, null],
    [1, "1 key claim"],
    [3, "3 key claims"],
  ])("keyClaimText(%s) = %s", (n, t) => expect(keyClaimText(n)).toBe(t));

  it.each([
    [1, "1 reference couldn't be read"],
    [2, "2 references couldn't be read"],
  ])("skippedText(%d)", (n, t) => expect(skippedText(n)).toBe(t));

  it("records events with a kind prefix, an empty run id and unique ids", () => {
    const a = makeRefFetchEvent("ref_fetch.start", "r", {}, new Date(5));
    const b = makeRefFetchEvent("ref_fetch.done", "r", {}, new Date(5));
    const c = makeRefFetchEvent("ref_fetch.failed", "r", {}, new Date(5));
    expect(a.id.startsWith("rfs-5-")).toBe(true);
    expect(b.id.startsWith("rfd-5-")).toBe(true);
    expect(c.id.startsWith("rff-5-")).toBe(true);
    expect(a.runId).toBe("");
    expect(a.timestamp).toBe(new Date(5).toISOString());
  });
});
