// Agent runs end to end: the real service, the scripted model, a CrossRef double.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { request as httpRequest } from "node:http";
import { join } from "node:path";
import { startService, startModel, startCrossref, signUp, mainTypes, send } from "./harness.mjs";

const works = {
  "10.1000/cat.2020": {
    title: ["Photocatalysis on Titania"],
    author: [{ given: "Grace", family: "Hopper" }, { given: "Alan", family: "Turing" }],
    issued: { "date-parts": [[2020, 5]] },
    "container-title": ["Journal of Catalysis"],
    abstract: "Titania splits water under light. We report yields.",
  },
  "10.1000/slow": { title: ["A Slow Work"], issued: { "date-parts": [[2019]] } },
};

const script = {
  runs: [
    {
      match: "DRAFT-FULL",
      turns: [
        { content: "I'll read the outline first. ", tool_calls: [{ name: "chunk_read_outline", arguments: {} }] },
        {
          tool_calls: [
            { name: "chunk_write", arguments: { title: "Introduction", content: "Catalysts matter." } },
            { name: "chunk_write", arguments: { title: "Methods", content: "We mixed things." } },
          ],
        },
        { tool_calls: [{ name: "chunk_edit", arguments: { id: "{{tool.1.id}}", oldText: "matter.", newText: "matter a great deal." } }] },
        { tool_calls: [{ name: "chunk_remove", arguments: { id: "{{tool.2.id}}" } }] },
        { tool_calls: [{ name: "ref_add", arguments: { doi: "https://doi.org/10.1000/CAT.2020" } }] },
        {
          tool_calls: [
            {
              name: "block_insert",
              arguments: { sectionId: "{{tool.1.id}}", blockType: "table", caption: "Yields", data: { headers: ["Sample", "Yield"], rows: [["A", "42%"]] } },
            },
          ],
        },
        { content: "I drafted the introduction and cited one paper. The yield table is in place.", chunk: 7 },
      ],
    },
    { match: "HOLD-RUN", turns: [{ content: "Working through it slowly. ".repeat(8), chunk: 4, delayMs: 80 }, { content: "Held run done." }] },
    { match: "QUICK-RUN", turns: [{ content: "Quick reply." }] },
    {
      match: "CANCEL-IN-TOOL",
      turns: [
        { tool_calls: [{ name: "chunk_write", arguments: { title: "Kept", content: "This stays." } }] },
        { tool_calls: [{ name: "ref_add", arguments: { doi: "10.1000/slow" } }] },
        { content: "Should never be reached." },
      ],
    },
    {
      match: "GUARD-RUN",
      turns: [
        { tool_calls: [{ name: "chunk_write", arguments: { title: "Doomed", content: "Maybe removed." } }] },
        { tool_calls: [{ name: "chunk_remove", arguments: { id: "{{tool.0.id}}" } }] },
        { content: "Finished." },
      ],
    },
    {
      match: "FOCUS-RUN",
      turns: [
        {
          tool_calls: [
            { name: "chunk_write", arguments: { title: "Results", content: "Yields rose." } },
            { name: "chunk_write", arguments: { title: "Notes", content: "Scratch." } },
          ],
        },
        { tool_calls: [{ name: "ui_focus_chunk", arguments: { id: "{{tool.0.id}}" } }] },
        { tool_calls: [{ name: "ui_focus_chunk", arguments: { id: "{{tool.1.id}}" } }] },
        { tool_calls: [{ name: "ui_focus_chunk", arguments: { id: "{{tool.1.id}}" } }, { name: "chunk_remove", arguments: { id: "{{tool.1.id}}" } }] },
        { tool_calls: [{ name: "chunk_remove", arguments: { id: "no-such-section" } }, { name: "ui_focus_chunk", arguments: { id: "{{tool.0.id}}" } }] },
        { content: "Shown." },
      ],
    },
    // About 7 MB of events: more than the sockets between service and a stalled client hold.
    { match: "BULK-RUN", turns: [{ firstDelayMs: 300, content: `${"grain ".repeat(700)}grew. `.repeat(800), chunk: 4096 }] },
    { match: "LOOP-RUN", loop: true, turns: [{ tool_calls: [{ name: "chunk_read_outline", arguments: {} }] }] },
  ],
};

let model, crossref, service, alice, bob;

before(async () => {
  model = await startModel(script);
  crossref = await startCrossref({ works, delays: { "10.1000/slow": 4000 } });
  service = await startService({ model, crossref });
  alice = await signUp(service);
  bob = await signUp(service);
});

after(async () => {
  await service?.close();
  await model?.close();
  await crossref?.close();
});

test("a full run streams the catalogue's events in order and the stored paper matches", async () => {
  const paperId = await alice.createPaper("Titania");
  const stream = alice.run(paperId, "DRAFT-FULL please draft", { yolo: true });
  await stream.done;
  const events = stream.events;
  assert.equal(stream.status, 200);

  assert.deepEqual(mainTypes(events), [
    "run.start",
    "tool.preparing", "tool.call", "tool.result",
    "tool.preparing", "tool.preparing", "tool.call", "section.add", "tool.result", "tool.call", "section.add", "tool.result",
    "tool.preparing", "tool.call", "section.edit", "tool.result",
    "tool.preparing", "tool.call", "section.remove", "tool.result",
    "tool.preparing", "tool.call", "reference.add", "ref_fetch.start", "ref_fetch.done", "tool.result",
    "tool.preparing", "tool.call", "block.insert", "tool.result",
    "run.reflecting", "reflect.result",
    "run.complete",
  ]);

  const runId = events[0].runId;
  assert.deepEqual(events[0], { type: "run.start", instruction: "DRAFT-FULL please draft", source: "keyboard", silent: false, id: events[0].id, runId });
  assert.equal(new Set(events.map((e) => e.id)).size, events.length, "event ids are unique");
  assert.ok(events.every((e) => e.runId === runId && typeof e.id === "string" && e.id.length > 0));

  // Every tool call is bracketed with the same callId; results carry success, summary, durationMs.
  const results = events.filter((e) => e.type === "tool.result");
  assert.equal(results.length, 7);
  for (const r of results) {
    assert.equal(r.success, true, r.summary);
    assert.equal(typeof r.durationMs, "number");
    const call = events.find((e) => e.type === "tool.call" && e.callId === r.callId);
    assert.ok(call && events.some((e) => e.type === "tool.preparing" && e.callId === r.callId));
    assert.equal(typeof call.input, "object");
  }

  // Before each of a step's tool calls, the step reports which call runs and the share done.
  const progress = events.filter((e) => e.type === "step.progress");
  assert.deepEqual(progress.map((e) => [e.message, e.progress]), [
    ["chunk_read_outline (1 of 1)", 0],
    ["chunk_write (1 of 2)", 0], ["chunk_write (2 of 2)", 0.5],
    ["chunk_edit (1 of 1)", 0], ["chunk_remove (1 of 1)", 0], ["ref_add (1 of 1)", 0], ["block_insert (1 of 1)", 0],
  ]);
  for (const p of progress) {
    const at = events.indexOf(p);
    const step = events.findLast((e, i) => i < at && (e.type === "step.start" || e.type === "step.complete"));
    assert.equal(step.type, "step.start", "progress is only sent while its step runs");
    assert.equal(p.stepId, step.stepId);
    assert.equal(events[at + 1].type, "tool.call");
    assert.equal(p.message.split(" ")[0], events[at + 1].toolName);
  }

  // Document events carry exactly the payload fields the editor reads.
  const added = events.filter((e) => e.type === "section.add").map((e) => e.section);
  assert.deepEqual(Object.keys(added[0]).sort(), ["content", "id", "level", "num", "title"]);
  assert.deepEqual(added.map((s) => [s.title, s.num, s.level]), [["Introduction", "1", 1], ["Methods", "2", 1]]);
  const edit = events.find((e) => e.type === "section.edit");
  assert.equal(edit.sectionId, added[0].id);
  assert.equal(edit.newContent, "Catalysts matter a great deal.");
  assert.equal(events.find((e) => e.type === "section.remove").sectionId, added[1].id);
  const ref = events.find((e) => e.type === "reference.add").reference;
  assert.deepEqual(
    { ...ref, id: undefined },
    { id: undefined, num: 1, authors: "Hopper, Grace; Turing, Alan", year: 2020, title: "Photocatalysis on Titania", journal: "Journal of Catalysis", doi: "10.1000/cat.2020", verified: true },
  );
  const block = events.find((e) => e.type === "block.insert").block;
  assert.equal(block.blockType, "table");
  assert.equal(block.sectionId, added[0].id);
  assert.equal(block.label, "Table 1");
  assert.deepEqual(block.data, { headers: ["Sample", "Yield"], rows: [["A", "42%"]] });

  // The reply: deltas rebuild the summary; sentences are numbered from 0 within each turn.
  const complete = events.at(-1);
  assert.equal(complete.summary, "I drafted the introduction and cited one paper. The yield table is in place.");
  const lastTurn = events.filter((e) => e.type === "delta").at(-1).turnId;
  assert.equal(events.filter((e) => e.type === "delta" && e.turnId === lastTurn).map((e) => e.text).join(""), complete.summary);
  const byTurn = {};
  for (const s of events.filter((e) => e.type === "sentence")) (byTurn[s.turnId] ??= []).push(s);
  assert.deepEqual(byTurn[lastTurn].map((s) => [s.idx, s.text]), [[0, "I drafted the introduction and cited one paper."], [1, "The yield table is in place."]]);
  for (const list of Object.values(byTurn)) assert.deepEqual(list.map((s) => s.idx), list.map((_, i) => i));
  assert.ok(events.some((e) => e.type === "usage.update" && e.totalTokens === e.promptTokens + e.completionTokens));

  // The stored paper matches what the stream announced.
  const paper = await alice.paper(paperId);
  assert.deepEqual(paper.sections.map((s) => [s.id, s.title, s.content]), [[added[0].id, "Introduction", "Catalysts matter a great deal."]]);
  assert.equal(paper.references.length, 1);
  assert.equal(paper.references[0].title, "Photocatalysis on Titania");
  assert.ok(paper.references[0].verified === true || paper.references[0].verified === 1);
  assert.equal(paper.blocks.length, 1);
  assert.deepEqual(paper.blocks[0].data, block.data);

  const conversation = (await alice.api("GET", `/ai/conversation/${paperId}`)).json.turns;
  assert.deepEqual(conversation.map((t) => [t.role, t.content, t.runId]), [
    ["user", "DRAFT-FULL please draft", runId],
    ["assistant", complete.summary, runId],
  ]);

  // The trace records every model call.
  const trace = (await alice.api("GET", `/ai/trace/${paperId}/${runId}`)).json;
  assert.equal(trace.status, "complete");
  assert.equal(trace.instruction, "DRAFT-FULL please draft");
  assert.ok(trace.startedAt && trace.endedAt);
  assert.equal(trace.turns.length, 7);
  assert.equal(trace.turns[0].messages[0].role, "system");
  assert.match(trace.turns[0].messages[0].content, /Titania/);
  assert.ok(trace.turns[0].tools.some((t) => t.function.name === "chunk_remove"));
  assert.equal(trace.turns[1].response.toolCalls.length, 2);
  assert.equal(trace.turns[1].response.finishReason, "tool_calls");
  assert.equal(Object.keys(trace.turns[1].toolDurations).length, 2);
  assert.equal(typeof trace.turns[1].llmDurationMs, "number");
  assert.ok(trace.turns[6].usage.promptTokens > 0);
  assert.equal(trace.turns[6].response.content, complete.summary);
  assert.equal((await bob.api("GET", `/ai/trace/${paperId}/${runId}`)).status, 404);
});

test("the run releases the focus when it moves, when the focused section goes, and before it ends", async () => {
  const paperId = await alice.createPaper();
  const stream = alice.run(paperId, "FOCUS-RUN show", { yolo: true });
  await stream.done;
  const [results, notes] = stream.events.filter((e) => e.type === "section.add").map((e) => e.section.id);
  const focusTrail = stream.events
    .filter((e) => ["focus.section", "unfocus.section", "section.remove", "run.complete"].includes(e.type))
    .map((e) => [e.type, e.sectionId === results ? "results" : e.sectionId === notes ? "notes" : e.sectionId]);
  assert.deepEqual(focusTrail, [
    ["focus.section", "results"],
    ["unfocus.section", "results"], ["focus.section", "notes"],
    ["focus.section", "notes"],
    ["unfocus.section", "notes"], ["section.remove", "notes"],
    ["focus.section", "results"],
    ["unfocus.section", "results"], ["run.complete", undefined],
  ]);
  // A cancelled run releases its focus too, before its cancel event.
  const held = alice.run(paperId, "HOLD-RUN wait");
  await held.waitFor((e) => e.type === "delta");
  await alice.api("POST", "/ai/agent/cancel", { paperId });
  await held.done;
  assert.equal(held.events.at(-1).type, "run.cancel");
  assert.ok(!held.events.some((e) => e.type === "unfocus.section"), "nothing was focused, nothing is released");
});

test("deleting a paper deletes its run traces, also of a run still going", async () => {
  const traceFile = (paperId, runId) => join(service.dataDir, "traces", paperId, `${runId}.json`);
  const paperId = await alice.createPaper();
  const other = await alice.createPaper();
  const runs = [];
  for (const [paper, text] of [[paperId, "QUICK-RUN one"], [paperId, "QUICK-RUN two"], [other, "QUICK-RUN kept"]]) {
    const stream = alice.run(paper, text);
    await stream.done;
    runs.push([paper, stream.events[0].runId]);
  }
  for (const [paper, runId] of runs) {
    assert.ok(existsSync(traceFile(paper, runId)), "an ended run's trace is saved");
    assert.equal((await alice.api("GET", `/ai/trace/${paper}/${runId}`)).status, 200);
  }
  // Bob cannot delete Alice's paper, and her traces stay.
  assert.equal((await bob.api("DELETE", `/papers/${paperId}`)).status, 404);
  assert.ok(existsSync(traceFile(...runs[0])));

  assert.equal((await alice.api("DELETE", `/papers/${paperId}`)).status, 200);
  for (const [paper, runId] of runs.slice(0, 2)) {
    assert.ok(!existsSync(traceFile(paper, runId)), "the deleted paper's trace is gone from disk");
    assert.equal((await alice.api("GET", `/ai/trace/${paper}/${runId}`)).status, 404);
  }
  assert.ok(!existsSync(join(service.dataDir, "traces", paperId)));
  assert.ok(existsSync(traceFile(...runs[2])), "other papers keep their traces");
  assert.equal((await alice.api("GET", `/ai/trace/${runs[2][0]}/${runs[2][1]}`)).status, 200);

  // A paper deleted while its run goes: the run stops and leaves no trace behind.
  const busy = await alice.createPaper();
  const held = alice.run(busy, "HOLD-RUN until deleted");
  await held.waitFor((e) => e.type === "delta");
  assert.equal((await alice.api("DELETE", `/papers/${busy}`)).status, 200);
  await held.done;
  assert.equal(held.events.at(-1).type, "run.cancel");
  await new Promise((r) => setTimeout(r, 300)); // the run's thread keeps its trace after the last event
  assert.ok(!existsSync(join(service.dataDir, "traces", busy)), "no trace is saved for a deleted paper");
});

test("a second start answers 409; force cancels the running run", async () => {
  const paperId = await alice.createPaper();
  const first = alice.run(paperId, "HOLD-RUN one");
  await first.waitFor((e) => e.type === "delta");
  assert.equal((await alice.api("GET", `/ai/agent/status/${paperId}`)).json.active, true);

  const refused = alice.run(paperId, "QUICK-RUN two");
  const r = await refused.done;
  assert.equal(r.status, 409);

  const forced = alice.run(paperId, "QUICK-RUN three", { force: true });
  await Promise.all([first.done, forced.done]);
  assert.equal(first.events.at(-1).type, "run.cancel");
  assert.equal(forced.events.at(-1).type, "run.complete");
  assert.notEqual(first.events[0].runId, forced.events[0].runId);
  assert.equal((await alice.api("GET", `/ai/agent/status/${paperId}`)).json.active, false);

  const turns = (await alice.api("GET", `/ai/conversation/${paperId}`)).json.turns.map((t) => t.content);
  assert.ok(turns.includes("[cancelled by user before completing]"));
  assert.ok(!turns.includes("QUICK-RUN two"), "a refused start leaves no turn");
});

test("a cancelled run frees its paper at once: status is inactive and a plain start is accepted", async () => {
  const paperId = await alice.createPaper();
  const first = alice.run(paperId, "HOLD-RUN one");
  await first.waitFor((e) => e.type === "delta");
  assert.deepEqual((await alice.api("POST", "/ai/agent/cancel", { paperId })).json, { ok: true, cancelled: true });
  assert.equal((await alice.api("GET", `/ai/agent/status/${paperId}`)).json.active, false);

  const resumed = alice.run(paperId, "QUICK-RUN resumed");
  await Promise.all([first.done, resumed.done]);
  assert.equal(resumed.status, 200);
  assert.equal(first.events.at(-1).type, "run.cancel");
  assert.equal(resumed.events.at(-1).type, "run.complete");
});

test("cancel during a tool keeps completed edits and stores nothing of the cut tool", async () => {
  const paperId = await alice.createPaper();
  const stream = alice.run(paperId, "CANCEL-IN-TOOL now");
  await stream.waitFor((e) => e.type === "tool.call" && e.toolName === "ref_add");
  const c = await alice.api("POST", "/ai/agent/cancel", { paperId });
  assert.deepEqual(c.json, { ok: true, cancelled: true });
  await stream.done;
  const types = mainTypes(stream.events);
  assert.equal(types.at(-1), "run.cancel");
  assert.ok(!types.includes("reference.add"));
  const cut = stream.events.filter((e) => e.type === "tool.result").at(-1);
  assert.equal(cut.success, false);
  const paper = await alice.paper(paperId);
  assert.deepEqual(paper.sections.map((s) => s.title), ["Kept"]);
  assert.equal(paper.references.length, 0);
  // Cancelling again finds nothing to cancel.
  assert.deepEqual((await alice.api("POST", "/ai/agent/cancel", { paperId })).json, { ok: true, cancelled: false });
});

test("a guarded chunk_remove asks first: yes removes, no keeps, yolo skips the question", async () => {
  const cases = [
    { name: "yes", answer: "yes", yolo: false, removed: true },
    { name: "no", answer: "no", yolo: false, removed: false },
    { name: "yolo", answer: null, yolo: true, removed: true },
  ];
  for (const c of cases) {
    const paperId = await alice.createPaper(`guard ${c.name}`);
    const stream = alice.run(paperId, `GUARD-RUN ${c.name}`, { yolo: c.yolo });
    if (c.answer) {
      const ask = await stream.waitFor((e) => e.type === "confirm.request");
      assert.equal(ask.danger, true, c.name);
      assert.match(ask.message, /Doomed/);
      assert.deepEqual(ask.options.map((o) => o.id), ["yes", "no"]);
      assert.equal((await bob.api("POST", "/ai/agent/confirm", { confirmId: ask.confirmId, optionId: "yes" })).status, 404, "another user cannot answer");
      assert.equal((await alice.api("POST", "/ai/agent/confirm", { confirmId: ask.confirmId, optionId: c.answer })).status, 200);
    }
    await stream.done;
    const types = mainTypes(stream.events);
    assert.equal(types.includes("confirm.request"), Boolean(c.answer), c.name);
    if (c.answer) assert.ok(types.indexOf("confirm.resolved") > types.indexOf("confirm.request"));
    assert.equal(types.includes("section.remove"), c.removed, c.name);
    const removeResult = stream.events.filter((e) => e.type === "tool.result").at(-1);
    assert.equal(removeResult.success, c.removed, c.name);
    const paper = await alice.paper(paperId);
    assert.equal(paper.sections.length, c.removed ? 0 : 1, c.name);
    assert.equal(types.at(-1), "run.complete");
  }
  // The refusal reached the model as the tool's result.
  const requests = await model.requests();
  const afterNo = requests.filter((r) => r.messages.some((m) => m.role === "user" && m.content === "GUARD-RUN no")).at(-1);
  assert.match(afterNo.messages.at(-1).content, /declined/);
});

test("an observer joining mid-run receives every event once, in order", async () => {
  const paperId = await alice.createPaper();
  assert.equal((await alice.api("GET", `/ai/agent/observe/${paperId}`)).status, 404, "nothing to observe yet");
  const run = alice.run(paperId, "HOLD-RUN observed");
  await run.waitFor((e) => e.type === "delta");
  const observer = alice.observe(paperId);
  const outsider = await bob.api("GET", `/ai/agent/observe/${paperId}`);
  assert.equal(outsider.status, 404);
  await Promise.all([run.done, observer.done]);
  assert.equal(observer.status, 200);
  assert.ok(run.events.length > 10);
  assert.deepEqual(observer.events.map((e) => e.id), run.events.map((e) => e.id));
  assert.equal(observer.events.at(-1).type, "run.complete");
});

test("an observer that stops reading for a while still gets every event once, in order", async () => {
  const paperId = await alice.createPaper();
  const run = alice.run(paperId, "BULK-RUN observed");
  await run.waitFor((e) => e.type === "run.start");
  // The observer reads nothing until the run has ended, then takes the whole stream.
  const observed = new Promise((resolve, reject) => {
    const req = httpRequest(`${service.base}/ai/agent/observe/${paperId}`, { headers: { authorization: `Bearer ${alice.token}` }, agent: false }, (res) => {
      res.pause();
      run.done.then(() => {
        const chunks = [];
        res.on("data", (c) => chunks.push(c));
        res.on("end", () => resolve({ status: res.statusCode, text: Buffer.concat(chunks).toString() }));
        res.resume();
      });
    });
    req.on("error", reject);
    req.end();
  });
  await run.done;
  const { status, text } = await observed;
  assert.equal(status, 200);
  assert.ok(run.events.length > 1600);
  const ids = text.split("\n").filter((l) => l.startsWith("data: ")).map((l) => JSON.parse(l.slice(6)).id);
  assert.deepEqual(ids, run.events.map((e) => e.id));
  assert.equal(run.events.at(-1).type, "run.complete");
});

test("the step limit ends a run with its error and a stop notice", async () => {
  const paperId = await alice.createPaper();
  const stream = alice.run(paperId, "LOOP-RUN forever");
  await stream.done;
  const last = stream.events.at(-1);
  assert.equal(last.type, "run.error");
  assert.equal(last.error, "Run reached 30 turns without finishing");
  assert.equal(stream.events.filter((e) => e.type === "tool.result").length, 30);
  const turns = (await alice.api("GET", `/ai/conversation/${paperId}`)).json.turns;
  assert.equal(turns.at(-1).content, "[stopped: reached step limit]");
});

test("speech answers a WAV clip and refuses empty or huge text", async () => {
  const ok = await send(`${service.base}/ai/speak/stream`, {
    method: "POST",
    headers: { authorization: `Bearer ${alice.token}`, "content-type": "application/json" },
    body: JSON.stringify({ text: "The yield rose by four percent after annealing." }),
  });
  assert.equal(ok.status, 200);
  assert.equal(ok.headers["content-type"], "audio/wav");
  const bytes = ok.body;
  assert.equal(bytes.subarray(0, 4).toString(), "RIFF");
  assert.equal(bytes.subarray(8, 12).toString(), "WAVE");
  assert.equal(bytes.readUInt32LE(40), bytes.length - 44, "data size matches the clip");
  assert.ok(bytes.length > 10000);
  for (const [text, status] of [["", 400], ["   ", 400], ["word ".repeat(1000), 400]]) {
    assert.equal((await alice.api("POST", "/ai/speak/stream", { text })).status, status, JSON.stringify(text.slice(0, 10)));
  }
  const anonymous = await send(`${service.base}/ai/speak/stream`, { method: "POST", body: JSON.stringify({ text: "hi" }) });
  assert.equal(anonymous.status, 401);
});
