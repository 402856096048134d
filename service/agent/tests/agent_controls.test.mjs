// Run controls: silent resumed runs, the default source, heartbeats while the model is busy, and
// yolo switched on for a running run.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startService, startModel, signUp, mainTypes } from "./harness.mjs";

let model, service, alice;

before(async () => {
  model = await startModel({
    runs: [
      { match: "FIRST-TRY", turns: [{ status: 500, error: "model overloaded" }] },
      { match: "Resume based on", turns: [{ content: "Resumed and finished." }] },
      { match: "SLOW-START", turns: [{ firstDelayMs: 2500, content: "Finally." }] },
      {
        match: "RENUMBER",
        turns: [
          { tool_calls: [{ name: "ref_add", arguments: { title: "First work", authors: "Ames, A.", year: 2001 } }, { name: "ref_add", arguments: { title: "Second work" } }] },
          { tool_calls: [{ name: "chunk_write", arguments: { title: "Intro", content: "See [[ref:{{tool.1.id}}]] and [ref:{{tool.0.id}}]." } }] },
          { tool_calls: [{ name: "ref_renumber", arguments: {} }] },
          { content: "Renumbered." },
        ],
      },
      {
        match: "SWITCH-YOLO",
        turns: [
          { firstDelayMs: 1500, tool_calls: [{ name: "chunk_write", arguments: { title: "Temp", content: "x" } }] },
          { tool_calls: [{ name: "chunk_remove", arguments: { id: "{{tool.0.id}}" } }] },
          { content: "Removed." },
        ],
      },
    ],
  });
  service = await startService({ model });
  alice = await signUp(service);
});

after(async () => {
  await service?.close();
  await model?.close();
});

test("a model failure ends the run with its error; a silent resume adds no user turn", async () => {
  const paperId = await alice.createPaper();
  const first = alice.run(paperId, "FIRST-TRY write");
  await first.done;
  assert.equal(first.events.at(-1).type, "run.error");
  assert.match(first.events.at(-1).error, /model overloaded/);
  const failedRun = first.events[0].runId;

  assert.equal((await alice.api("DELETE", `/ai/conversation/${paperId}/last-stub`)).status, 200);
  const text = "The previous run was stopped mid-task. Resume based on the current paper state — start by re-reading the outline to see what already landed.";
  const resumed = alice.run(paperId, text, { silent: true, resumeFromRunId: failedRun, source: undefined });
  await resumed.done;
  assert.deepEqual({ silent: resumed.events[0].silent, source: resumed.events[0].source }, { silent: true, source: "web" });
  assert.equal(resumed.events.at(-1).summary, "Resumed and finished.");
  const turns = (await alice.api("GET", `/ai/conversation/${paperId}`)).json.turns;
  assert.deepEqual(turns.map((t) => [t.role, t.content]), [["user", "FIRST-TRY write"], ["assistant", "Resumed and finished."]]);
  // The resumed run told the model which run it continues, after the conversation so far.
  const request = (await model.requests()).filter((r) => r.messages.some((m) => m.content === text)).at(-1);
  assert.ok(request.messages.some((m) => m.role === "system" && m.content.includes(failedRun)));
  assert.ok(request.messages.some((m) => m.role === "user" && m.content === "FIRST-TRY write"));
});

test("heartbeats report the model's busy time until its first token", async () => {
  const paperId = await alice.createPaper();
  const stream = alice.run(paperId, "SLOW-START now");
  await stream.done;
  const beats = stream.events.filter((e) => e.type === "heartbeat");
  assert.ok(beats.length >= 1, "at least one heartbeat in 2.5 s");
  assert.ok(beats.every((b) => b.turn === 1 && b.elapsedMs >= 900));
  const firstDelta = stream.events.findIndex((e) => e.type === "delta");
  assert.ok(stream.events.findLastIndex((e) => e.type === "heartbeat") < firstDelta, "no heartbeat after text arrived");
});

test("yolo switched on for the running run skips the question", async () => {
  const paperId = await alice.createPaper();
  const stream = alice.run(paperId, "SWITCH-YOLO now");
  await stream.waitFor((e) => e.type === "run.start");
  assert.deepEqual((await alice.api("POST", "/ai/agent/yolo", { paperId, yolo: true })).json, { ok: true, active: true });
  assert.equal((await alice.api("POST", "/ai/agent/yolo", { paperId, yolo: "yes" })).status, 400);
  await stream.done;
  const types = mainTypes(stream.events);
  assert.ok(!types.includes("confirm.request"));
  assert.ok(types.includes("section.remove"));
  assert.equal((await alice.paper(paperId)).sections.length, 0);
  assert.deepEqual((await alice.api("POST", "/ai/agent/yolo", { paperId, yolo: false })).json, { ok: true, active: false });
});

test("references without a DOI are added unverified and renumbered by first citation", async () => {
  const paperId = await alice.createPaper();
  const stream = alice.run(paperId, "RENUMBER refs");
  await stream.done;
  const added = stream.events.filter((e) => e.type === "reference.add").map((e) => e.reference);
  assert.deepEqual(added.map((r) => [r.title, r.num, r.verified]), [["First work", 1, false], ["Second work", 2, false]]);
  const renumber = stream.events.find((e) => e.type === "reference.renumber");
  assert.deepEqual(renumber.assignments, [{ id: added[1].id, num: 1 }, { id: added[0].id, num: 2 }]);
  const stored = (await alice.paper(paperId)).references.map((r) => [r.title, r.num]).sort((a, b) => a[1] - b[1]);
  assert.deepEqual(stored, [["Second work", 1], ["First work", 2]]);
});
