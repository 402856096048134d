import { describe, expect, it } from "vitest";
import { buildAgentContext, chunksById } from "./agentcontext";
import { defaultSetup, type DraftChunk } from "./model";

const chunks: DraftChunk[] = [
  { id: "a", num: "1", heading: "Intro", paragraphs: [], parentId: null, level: 1 },
  { id: "b", num: "2", heading: "Methods", paragraphs: [], parentId: null, level: 1 },
];
const base = { paperId: "p", title: "T", setup: { ...defaultSetup, researchField: "Chem" }, chunks };

describe("buildAgentContext", () => {
  it.each([
    ["an active chunk and a selection", 1, { chunkId: "a", text: "sel" }, { activeChunkId: "b", selectedChunkId: "a", selectedText: "sel" }],
    ["no active chunk", -1, null, {}],
    ["an active index past the list", 2, null, {}],
  ])("with %s", (_name, activeIndex, selection, extra) => {
    expect(buildAgentContext({ ...base, activeIndex, selection })).toEqual({
      paperId: "p",
      paperTitle: "T",
      paperType: "long_paper",
      researchField: "Chem",
      targetVenue: "",
      citationFormat: "ACS",
      language: "en",
      ...extra,
    });
  });

  it("looks chunks up by id", () => {
    expect(chunksById(chunks).get("b")).toEqual({ num: "2", heading: "Methods" });
    expect(chunksById(chunks).get("zz")).toBeUndefined();
  });
});
