import { describe, expect, it } from "vitest";
import type { PaperSummary } from "../lib/records";
import { badgeColors, filterLabel, noMatchText, progressPercent, storageEstimate, visiblePapers, type StatusFilter } from "./papers";

const paper = (id: string, title: string, status: string, word_count = 0): PaperSummary => ({
  id,
  title,
  status,
  word_count,
  updated_at: "2026-01-01T00:00:00",
});

const library = [
  paper("1", "lab notes", "draft"),
  paper("2", "Lab", "complete"),
  paper("3", "Quantum Dots", "review"),
  paper("4", "lab", "published"),
];

describe("visiblePapers", () => {
  it.each<{ name: string; filter: StatusFilter; search: string; ids: string[] }>([
    { name: "all, no search keeps service order", filter: "all", search: "", ids: ["1", "2", "3", "4"] },
    { name: "draft filter", filter: "draft", search: "", ids: ["1"] },
    { name: "review filter", filter: "review", search: "", ids: ["3"] },
    { name: "unknown status only under all", filter: "complete", search: "", ids: ["2"] },
    { name: "capitals AB find lab notes", filter: "all", search: "AB", ids: ["1", "2", "4"] },
    { name: "trailing blank is part of the match", filter: "all", search: "lab ", ids: ["1"] },
    { name: "filter and search combine", filter: "complete", search: "lab", ids: ["2"] },
    { name: "nothing matches", filter: "draft", search: "dots", ids: [] },
  ])("$name", ({ filter, search, ids }) => {
    expect(visiblePapers(library, filter, search).map((p) => p.id)).toEqual(ids);
  });
});

describe("filter texts", () => {
  it.each<{ filter: StatusFilter; search: string; label: string; line: string }>([
    { filter: "all", search: "", label: "All", line: "No all papers found." },
    { filter: "review", search: "", label: "Review", line: "No review papers found." },
    { filter: "draft", search: "x y", label: "Draft", line: 'No papers matching "x y"' },
  ])("$filter / '$search'", ({ filter, search, label, line }) => {
    expect(filterLabel(filter)).toBe(label);
    expect(noMatchText(filter, search)).toBe(line);
  });
});

describe("progressPercent", () => {
  it.each([
    { status: "draft", words: 4750, percent: 95 },
    { status: "review", words: 10000, percent: 95 },
    { status: "complete", words: 0, percent: 100 },
    { status: "draft", words: 0, percent: 0 },
    { status: "draft", words: undefined, percent: 0 },
    { status: "draft", words: 25, percent: 1 },
    { status: "draft", words: 24, percent: 0 },
    { status: "review", words: 2500, percent: 50 },
  ])("$status with $words words is $percent %", ({ status, words, percent }) => {
    expect(progressPercent(status, words)).toBe(percent);
  });
});

describe("badgeColors", () => {
  it.each([
    { status: "draft", color: "#c4940a" },
    { status: "complete", color: "#5b9a6f" },
    { status: "review", color: "#4A7FC4" },
    { status: "archived", color: "#4A7FC4" },
  ])("$status", ({ status, color }) => {
    expect(badgeColors(status).color).toBe(color);
  });
});

describe("storageEstimate", () => {
  it.each([
    { words: [], text: "0 MB / 1 GB (0%)", percent: 0 },
    { words: [0, 0], text: "0 MB / 1 GB (0%)", percent: 0 },
    { words: [10000], text: "58.6 KB / 1 GB", percent: (60000 / 1048576 / 1024) * 100 },
    { words: [40000, 60000], text: "0.6 MB / 1 GB", percent: (600000 / 1048576 / 1024) * 100 },
    { words: [300_000_000], text: "1716.6 MB / 1 GB", percent: 100 },
  ])("$words words", ({ words, text, percent }) => {
    const estimate = storageEstimate(words.map((w) => ({ word_count: w })));
    expect(estimate.text).toBe(text);
    expect(estimate.percent).toBeCloseTo(percent, 10);
  });

  it("counts a missing word count as 0", () => {
    expect(storageEstimate([{}, { word_count: 10000 }]).text).toBe("58.6 KB / 1 GB");
  });
});
