/**
 * The writing agent in the editor, end to end: the real service runs the agent loop against the
 * scripted model server, and Chromium drives the thread panel, the run controls and the trace.
 */
import { spawn, type ChildProcess } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { REPO_ROOT, e2eSuite, openScreen, registerUser, type Session } from "./harness";

const INTRO = "Hydrothermal vents on the deep sea floor host dense microbial communities whose metabolism is driven by chemical energy rather than sunlight.";

/** The model's script: each run is chosen by a phrase of its instruction. */
const script = {
  runs: [
    {
      match: "Draft the introduction",
      turns: [
        { reasoning: "Plan: write the introduction first.", tool_calls: [{ name: "chunk_write", arguments: { title: "Introduction", content: INTRO } }] },
        {
          tool_calls: [
            { name: "ui_focus_chunk", arguments: { id: "{{tool.0.id}}" } },
            {
              name: "ask_user",
              arguments: { question: "Which tone should the introduction take?", options: [{ id: "formal", label: "Formal" }, { id: "plain", label: "Plain" }] },
            },
          ],
        },
        { content: "**Introduction drafted.**\n\n| Part | State |\n|---|---|\n| Intro | done |" },
      ],
    },
    {
      match: "Wait for my answer",
      turns: [
        { tool_calls: [{ name: "ask_user", arguments: { question: "Shall I go on?", options: [{ id: "yes", label: "Go on" }, { id: "no", label: "Stop here" }] } }] },
        { content: "Finished after your answer." },
      ],
    },
    { match: "Think for a long time", turns: [{ firstDelayMs: 60000, content: "too late" }] },
    { match: "The previous run was stopped mid-task", turns: [{ content: "Resumed and finished." }] },
    { match: "Keep reading forever", loop: true, turns: [{ tool_calls: [{ name: "chunk_read_outline", arguments: {} }] }] },
  ],
};

let model: ChildProcess | null = null;
let scriptDir = "";
let scriptFile = "";
const serviceOptions = { args: [] as string[], env: { QUORIX_AGENT_STEP_LIMIT: "4" } as Record<string, string> };

// Runs before the suite's own set-up, so the service starts with the model's address.
beforeAll(async () => {
  scriptDir = mkdtempSync(join(tmpdir(), "quorix-agent-e2e-"));
  const file = join(scriptDir, "script.json");
  scriptFile = file;
  writeFileSync(file, JSON.stringify(script));
  model = spawn(process.execPath, [join(REPO_ROOT, "tools/model-double.mjs"), "--script", file, "--port", "0"], { stdio: ["ignore", "pipe", "inherit"] });
  const url = await new Promise<string>((resolve, reject) => {
    let out = "";
    const timer = setTimeout(() => reject(new Error(`model double did not start: ${out}`)), 15000);
    model!.stdout!.on("data", (c: Buffer) => {
      out += c.toString();
      const m = /listening (http:\/\/\S+)/.exec(out);
      if (m) {
        clearTimeout(timer);
        resolve(m[1]);
      }
    });
  });
  serviceOptions.args.push("--llm-base-url", `${url}/v1`, "--llm-api-key", "test-key", "--llm-model", "scripted");
});

const suite = e2eSuite(serviceOptions);

afterAll(() => {
  model?.kill("SIGTERM");
  rmSync(scriptDir, { recursive: true, force: true });
});

async function newPaper(session: Session, title: string): Promise<string> {
  const r = await fetch(`${suite.service.apiBase}/papers`, {
    method: "POST",
    headers: { "Content-Type": "application/json", Authorization: `Bearer ${session.token}` },
    body: JSON.stringify({ title }),
  });
  const answer = (await r.json()) as { id: string };
  return answer.id;
}

async function openEditor(session: Session, paperId: string, context?: Awaited<ReturnType<typeof suite.context>>): Promise<Page> {
  const page = await openScreen(context ?? (await suite.context()), suite.service, `/editor?id=${paperId}`, session);
  await page.waitForSelector("[data-testid=thread-panel] textarea:not([disabled])");
  return page;
}

async function send(page: Page, instruction: string): Promise<void> {
  const box = page.locator("[data-testid=thread-panel] textarea");
  await box.fill(instruction);
  await box.press("Enter");
}

async function runActive(session: Session, paperId: string): Promise<boolean> {
  const r = await fetch(`${suite.service.apiBase}/ai/agent/status/${paperId}`, { headers: { Authorization: `Bearer ${session.token}` } });
  return ((await r.json()) as { active?: boolean }).active === true;
}

const status = (page: Page) => page.locator("[data-testid=agent-status]").textContent();

describe("agent runs in the editor", () => {
  it("runs an instruction from the composer: reveal, ticker, confirmation, Markdown reply, then complete", async () => {
    const session = await registerUser(suite.service);
    const page = await openEditor(session, await newPaper(session, "Vents"));
    await send(page, "Draft the introduction please");
    await expect.poll(() => status(page)).toBe("thinking…");
    expect(await page.locator(".qa-user-turn").textContent()).toContain("Draft the introduction please");

    // The new section types itself in while the run waits on the question.
    const section = page.locator("[id^=section-]", { has: page.locator(".ed-heading", { hasText: "Introduction" }) });
    await section.locator(".ed-caret").waitFor({ timeout: 15000 });
    const partial = (await section.locator(".ed-text").textContent()) ?? "";
    expect(partial.length).toBeLessThan(INTRO.length);
    expect(INTRO.startsWith(partial)).toBe(true);

    await page.locator(".qa-confirm").waitFor({ timeout: 15000 });
    expect(await page.locator(".qa-confirm-head").textContent()).toContain("Choose one");
    expect(await page.locator(".qa-ticker-label").textContent()).toBe("Ask User");
    expect(await page.locator(".qa-tools-count").textContent()).toBe("3 steps");
    // The agent looked at the new section: the ring surrounds it 4 px outside its box.
    const ring = page.locator("[data-testid=focus-ring]");
    await ring.waitFor();
    const [ringBox, sectionBox] = [await ring.boundingBox(), await section.boundingBox()];
    expect(Math.round(ringBox!.width - sectionBox!.width)).toBe(8);
    expect(Math.round(sectionBox!.y - ringBox!.y)).toBe(4);
    expect(Math.round(sectionBox!.x - ringBox!.x)).toBe(4);

    await page.getByRole("button", { name: "Formal" }).click();
    await expect.poll(() => status(page), { timeout: 20000 }).toBe("complete");
    const reply = page.locator(".qa-assistant-turn .qa-markdown");
    expect(await reply.locator("strong").textContent()).toBe("Introduction drafted.");
    expect(await reply.locator("td").first().textContent()).toBe("Intro");
    expect(await page.locator(".ed-text", { hasText: INTRO }).count()).toBe(1);
    expect(await ring.count()).toBe(0);
    expect(await page.locator(".qa-meter").getAttribute("aria-label")).toMatch(/^Context \d+% used$/);

    // The trace of the run opens from the reply and lists its model calls.
    await page.locator(".qa-assistant-turn").hover();
    await page.getByRole("button", { name: "inspect ↗" }).click();
    const trace = page.locator("[data-testid=trace-viewer]");
    await trace.locator(".qa-trace-turn").first().waitFor();
    expect((await page.locator(".qa-trace").boundingBox())!.height).toBe(800);
    expect(await trace.locator(".qa-trace-turn-head").count()).toBe(3);
    expect(await trace.locator(".qa-trace-summary").textContent()).toContain("Draft the introduction please");
    expect(await trace.locator(".qa-pill").first().textContent()).toBe("complete");
    expect(await trace.locator(".qa-trace-call").first().textContent()).toContain("chunk_write");
    await page.keyboard.press("Escape");
    await trace.waitFor({ state: "detached" });
  });

  it("a second window observes the same run live and sees it finish", async () => {
    const session = await registerUser(suite.service);
    const paperId = await newPaper(session, "Shared run");
    const first = await openEditor(session, paperId);
    await send(first, "Wait for my answer");
    await first.locator(".qa-confirm").waitFor({ timeout: 15000 });

    const second = await openEditor(session, paperId, await suite.context());
    await second.locator(".ed-watch-badge", { hasText: "Quorix agent is writing" }).waitFor({ timeout: 10000 });
    expect(await status(second)).toBe("thinking…");
    await second.locator(".qa-confirm").waitFor();
    expect(await second.getByRole("button", { name: "Stop watching" }).count()).toBe(1);
    expect(await second.getByRole("button", { name: "Take over" }).count()).toBe(1);

    await first.getByRole("button", { name: "Go on" }).click();
    await expect.poll(() => status(second), { timeout: 20000 }).toBe("complete");
    expect(await second.locator(".qa-assistant-turn").last().textContent()).toContain("Finished after your answer.");
    expect(await second.locator(".ed-watch-badge").count()).toBe(0);
  });

  it("Stop ends a run with a stop notice, and Resume continues it without a second user turn", async () => {
    const session = await registerUser(suite.service);
    const paperId = await newPaper(session, "Stopping");
    const page = await openEditor(session, paperId);
    await send(page, "Think for a long time");
    await expect.poll(() => status(page)).toBe("thinking…");
    await page.getByTitle("Stop the current task (Esc)").click();
    await expect.poll(() => status(page)).toBe("cancelled");
    expect(await page.locator(".qa-stop-label").textContent()).toContain("Stopped by you");
    // The service may still be winding the cancelled run down; a resume before that is answered 409.
    await expect.poll(() => runActive(session, paperId), { timeout: 15000 }).toBe(false);
    // Whether or not the status poll saw the run wind down, it carries one stop notice.
    await expect.poll(() => status(page)).toBe("cancelled");
    expect(await page.locator(".qa-stop").count()).toBe(1);

    await page.getByRole("button", { name: "Resume" }).click();
    await expect.poll(() => status(page), { timeout: 20000 }).toBe("complete");
    expect(await page.locator(".qa-user-turn").count()).toBe(1);
    expect(await page.locator(".qa-stop").count()).toBe(0);
    expect(await page.locator(".qa-assistant-turn").last().textContent()).toContain("Resumed and finished.");
  });

  it("Escape stops a running run", async () => {
    const session = await registerUser(suite.service);
    const page = await openEditor(session, await newPaper(session, "Escaping"));
    await send(page, "Think for a long time, then escape");
    await expect.poll(() => status(page)).toBe("thinking…");
    await page.keyboard.press("Escape");
    await expect.poll(() => status(page)).toBe("cancelled");
    expect(await page.locator(".qa-stop-label").textContent()).toContain("Stopped by you");
  });

  it("Escape in an open trace viewer closes it and leaves the running run alone", async () => {
    const session = await registerUser(suite.service);
    const page = await openEditor(session, await newPaper(session, "Overlay"));
    await send(page, "Wait for my answer");
    await page.getByRole("button", { name: "Go on" }).click();
    await expect.poll(() => status(page), { timeout: 20000 }).toBe("complete");
    await send(page, "Wait for my answer again");
    await page.locator(".qa-confirm").waitFor({ timeout: 15000 });
    await page.locator(".qa-assistant-turn").first().hover();
    await page.getByRole("button", { name: "inspect ↗" }).click();
    const trace = page.locator("[data-testid=trace-viewer]");
    await trace.locator(".qa-trace-turn").first().waitFor();
    await page.keyboard.press("Escape");
    await trace.waitFor({ state: "detached" });
    expect(await status(page)).toBe("thinking…");
    await page.keyboard.press("Escape");
    await expect.poll(() => status(page)).toBe("cancelled");
  });

  it("with yolo on, a destructive step runs without a confirmation", async () => {
    const session = await registerUser(suite.service);
    const paperId = await newPaper(session, "Yolo");
    const created = await fetch(`${suite.service.apiBase}/papers/${paperId}/sections`, {
      method: "POST",
      headers: { "Content-Type": "application/json", Authorization: `Bearer ${session.token}` },
      body: JSON.stringify({ num: "1", title: "Old notes", content: "Scratch text to drop.", order: 0, level: 1 }),
    });
    const sectionId = ((await created.json()) as { id: string }).id;
    // The model reads its script on every request, so this run can name the new section.
    const runs = [...script.runs, { match: "Drop the old notes", turns: [{ tool_calls: [{ name: "chunk_remove", arguments: { id: sectionId } }] }, { content: "Removed." }] }];
    writeFileSync(scriptFile, JSON.stringify({ runs }));

    const page = await openEditor(session, paperId);
    await page.locator(`#section-${sectionId}`).waitFor();
    const bodies: unknown[] = [];
    page.on("request", (r) => r.url().endsWith("/ai/agent/stream") && bodies.push(r.postDataJSON()));
    await page.getByRole("button", { name: "yolo", exact: true }).click();
    expect(await page.locator(".qa-yolo-banner").textContent()).toContain("YOLO mode — confirmations off");
    await page.evaluate(() => {
      const flags = window as unknown as { askedToConfirm: boolean };
      flags.askedToConfirm = false;
      new MutationObserver(() => {
        if (document.querySelector(".qa-confirm")) flags.askedToConfirm = true;
      }).observe(document.body, { childList: true, subtree: true });
    });
    await send(page, "Drop the old notes");
    await expect.poll(() => status(page), { timeout: 20000 }).toBe("complete");
    expect(bodies).toEqual([expect.objectContaining({ yolo: true, text: "Drop the old notes" })]);
    await page.locator(`#section-${sectionId}`).waitFor({ state: "detached" });
    expect(await page.evaluate(() => (window as unknown as { askedToConfirm: boolean }).askedToConfirm)).toBe(false);

    await page.getByRole("button", { name: "disable" }).click();
    expect(await page.locator(".qa-yolo-banner").count()).toBe(0);
  });

  it("a run that reaches the step limit offers Continue", async () => {
    const session = await registerUser(suite.service);
    const page = await openEditor(session, await newPaper(session, "Looping"));
    await send(page, "Keep reading forever");
    await expect.poll(() => status(page), { timeout: 30000 }).toBe("error");
    expect(await page.locator(".qa-stop-label").textContent()).toContain("Reached the step limit");
    expect(await page.getByRole("button", { name: "Continue" }).count()).toBe(1);
    expect(await page.locator(".qa-stop").textContent()).toContain("fresh 30-step budget");
  });

  it("resizes the thread panel by its left edge between 300 and 560 px", async () => {
    const session = await registerUser(suite.service);
    const page = await openEditor(session, await newPaper(session, "Wide"));
    const panel = page.locator("[data-testid=thread-panel]");
    const edge = (await page.locator(".qa-resize").boundingBox())!;
    const drag = async (dx: number) => {
      const from = (await page.locator(".qa-resize").boundingBox())!;
      await page.mouse.move(from.x + 3, from.y + 200);
      await page.mouse.down();
      await page.mouse.move(from.x + 3 + dx, from.y + 200, { steps: 4 });
      await page.mouse.up();
    };
    expect(edge).not.toBeNull();
    await drag(-100);
    expect((await panel.boundingBox())!.width).toBe(480);
    expect((await page.locator(".ed-agent-panel").boundingBox())!.width).toBe(480);
    await drag(-400);
    expect((await panel.boundingBox())!.width).toBe(560);
    await drag(600);
    expect((await panel.boundingBox())!.width).toBe(300);
  });

  it("focus mode slides the thread panel out, frees its width and keeps the composer's text", async () => {
    const session = await registerUser(suite.service);
    const page = await openEditor(session, await newPaper(session, "Focused"));
    const box = page.locator("[data-testid=thread-panel] textarea");
    await box.fill("half a thought");
    const main = page.locator(".ed-main");
    const paddingRight = () => main.evaluate((el) => getComputedStyle(el).paddingRight);
    expect(await paddingRight()).not.toBe("0px");

    await page.getByTitle("Focus mode — hide agent thread").click();
    const aside = page.locator(".ed-agent-panel");
    await expect.poll(() => aside.evaluate((el) => el.getBoundingClientRect().left >= innerWidth)).toBe(true);
    expect(await aside.getAttribute("aria-hidden")).toBe("true");
    expect(await aside.evaluate((el) => (el as HTMLElement).inert)).toBe(true);
    await expect.poll(paddingRight).toBe("0px");

    await page.getByTitle("Show agent thread").click();
    await expect.poll(() => aside.evaluate((el) => Math.round(el.getBoundingClientRect().right) === innerWidth)).toBe(true);
    expect(await box.inputValue()).toBe("half a thought");
  });

  it("uploads dropped files before sending and names them in the instruction", async () => {
    const session = await registerUser(suite.service);
    const paperId = await newPaper(session, "Uploads");
    const page = await openEditor(session, paperId);
    const composer = page.locator(".qa-composer");
    const transfer = await page.evaluateHandle(() => {
      const dt = new DataTransfer();
      dt.items.add(new File(["depth,temp\n10,4\n"], "vents.csv", { type: "text/csv" }));
      return dt;
    });
    await composer.dispatchEvent("dragover", { dataTransfer: transfer });
    expect(await composer.textContent()).toContain("Drop files here to upload");
    await composer.dispatchEvent("drop", { dataTransfer: transfer });
    expect(await page.locator(".qa-attachment").textContent()).toContain("vents.csv");
    await page.locator(".qa-send").click();
    await expect.poll(() => page.locator(".qa-user-turn").textContent(), { timeout: 15000 }).toContain("[Uploaded files: vents.csv]");
    const files = (await (await fetch(`${suite.service.apiBase}/papers/${paperId}/files`, { headers: { Authorization: `Bearer ${session.token}` } })).json()) as {
      projectFiles: { name: string }[];
    };
    expect(files.projectFiles.map((f) => f.name)).toContain("vents.csv");
    expect(await page.locator(".qa-attachment").count()).toBe(0);
  });

  it("shows the session memory, edits it and saves it to the service", async () => {
    const session = await registerUser(suite.service);
    const paperId = await newPaper(session, "Memory");
    const memoryUrl = `${suite.service.apiBase}/papers/${paperId}/session-memory`;
    const auth = { Authorization: `Bearer ${session.token}`, "Content-Type": "application/json" };
    await fetch(memoryUrl, { method: "PUT", headers: auth, body: JSON.stringify({ content: "Use British spelling." }) });
    const page = await openEditor(session, paperId);
    const chip = page.locator(".qa-chip", { hasText: "Session" });
    await expect.poll(() => chip.textContent()).toBe("Session 21B");
    await chip.click();
    await expect.poll(() => page.locator(".qa-session-text").textContent()).toBe("Use British spelling.");
    await page.getByRole("button", { name: "edit" }).click();
    const area = page.locator(".qa-session-box textarea");
    await area.press("End");
    await area.pressSequentially(" Cite with numbers.");
    await area.press("Control+Enter");
    await page.locator(".qa-session-text").waitFor();
    expect(await page.locator(".qa-session-text").textContent()).toBe("Use British spelling. Cite with numbers.");
    const stored = (await (await fetch(memoryUrl, { headers: auth })).json()) as { content: string };
    expect(stored.content).toBe("Use British spelling. Cite with numbers.");
  });

  it("the QUORIX.md chip opens the project memory file in the file panel", async () => {
    const session = await registerUser(suite.service);
    const paperId = await newPaper(session, "Project memory");
    const memory = "# Project memory\nUse SI units.\n";
    await fetch(`${suite.service.apiBase}/papers/${paperId}/files/QUORIX.md/content`, {
      method: "PUT",
      headers: { Authorization: `Bearer ${session.token}`, "Content-Type": "application/json" },
      body: JSON.stringify({ content: memory }),
    });
    const page = await openEditor(session, paperId);
    const chip = page.locator(".qa-chip", { hasText: "QUORIX.md" });
    await expect.poll(() => chip.getAttribute("title")).toBe("Open QUORIX.md in the file panel");
    expect(await chip.textContent()).toBe(`QUORIX.md ${memory.length}B`);
    await chip.click();
    const detail = page.locator(".ed-grid-detail");
    await expect.poll(() => detail.textContent()).toContain("QUORIX.md");
    expect(await detail.textContent()).toContain("File details");
  });

  it("a start answered 409 turns into observing the active run", async () => {
    const session = await registerUser(suite.service);
    const paperId = await newPaper(session, "Busy");
    const page = await openEditor(session, paperId);
    // Keep the status poll quiet so that only the 409 answer can attach the page.
    await page.route("**/api/ai/agent/status/**", (route) => route.fulfill({ status: 200, contentType: "application/json", body: '{"active":false}' }));

    const elsewhere = new AbortController();
    const response = await fetch(`${suite.service.apiBase}/ai/agent/stream`, {
      method: "POST",
      headers: { "Content-Type": "application/json", Authorization: `Bearer ${session.token}` },
      body: JSON.stringify({ text: "Wait for my answer", context: { paperId, paperTitle: "Busy" }, force: false, silent: false, source: "keyboard", yolo: false }),
      signal: elsewhere.signal,
    });
    const reader = response.body!.getReader();
    let seen = "";
    while (!seen.includes("confirm.request")) seen += new TextDecoder().decode((await reader.read()).value);

    await send(page, "Dropped because busy");
    await page.locator(".ed-watch-badge", { hasText: "Quorix agent is writing" }).waitFor({ timeout: 10000 });
    await page.locator(".qa-confirm").waitFor();
    expect(await page.locator(".qa-user-turn").allTextContents()).toEqual([expect.stringContaining("Wait for my answer")]);
    expect(await page.getByRole("button", { name: "Take over" }).count()).toBe(1);

    await page.getByRole("button", { name: "Take over" }).click();
    await expect.poll(() => status(page)).toBe("cancelled");
    elsewhere.abort();
  });
});
