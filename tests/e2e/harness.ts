/**
 * End-to-end harness: the real writing service and Debian's Chromium, driven by playwright-core.
 *
 * - `startService(options)` runs `quorix-service` from $QUORIX_BIN (default build-test/bin) on a
 *   free port (it binds port 0 and reports the port it got), with a fresh temporary data folder
 *   and `--web-root web/out`, plus any extra flags (for example `--invite-codes`). It waits for
 *   GET /api/health and returns a handle whose `stop()` ends the process and removes the folder.
 *   The screens must be built first (`npm run build:web`; `make test-e2e` does it).
 * - `launchBrowser()` starts /usr/bin/chromium headless; never a downloaded browser.
 * - `newScreenContext(browser, service)` opens a browser context in which every request for the
 *   screens' fixed service address (http://127.0.0.1:7878/...) is sent to the test service instead,
 *   so the product keeps its build-time `API_BASE` and carries no test hooks. The requests are
 *   continued (not re-fetched), so streamed answers reach the page as they are produced; the
 *   harness's own test checks that.
 * - `registerUser(service, overrides)` creates an account through the API and returns its
 *   session; `storeSession(page, service, session)` writes "token" and "user" into the page's
 *   storage; `openScreen(context, service, path)` opens a screen and returns its page.
 * - `e2eSuite(options)` wires the above into beforeAll/afterAll for a test file.
 */
import { spawn, type ChildProcess } from "node:child_process";
import { mkdtempSync, rmSync, existsSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { afterAll, beforeAll } from "vitest";
import { chromium, type Browser, type BrowserContext, type Page } from "playwright-core";

/** The repository root. */
export const REPO_ROOT = resolve(fileURLToPath(new URL(".", import.meta.url)), "../..");
/** The service address compiled into the screens. */
export const BUILT_API_ORIGIN = "http://127.0.0.1:7878";

const CHROMIUM_ARGS = [
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

/** A running test service. */
export interface ServiceHandle {
  port: number;
  /** "http://127.0.0.1:PORT": where the screens are served. */
  origin: string;
  /** origin + "/api". */
  apiBase: string;
  dataDir: string;
  /** Everything the service wrote to stderr so far. */
  logs(): string;
  stop(): Promise<void>;
}

export interface ServiceOptions {
  /** Extra command-line flags, e.g. ["--invite-codes", "BETA2026"]. */
  args?: string[];
  env?: Record<string, string>;
}

function binDir(): string {
  return resolve(REPO_ROOT, process.env.QUORIX_BIN ?? "build-test/bin");
}

/** Starts the service on a free port with a temporary data folder and the built screens. */
export async function startService(options: ServiceOptions = {}): Promise<ServiceHandle> {
  const binary = join(binDir(), "quorix-service");
  if (!existsSync(binary)) throw new Error(`startService: ${binary} does not exist; build the service first`);
  const webRoot = join(REPO_ROOT, "web/out");
  if (!existsSync(join(webRoot, "index.html"))) {
    throw new Error(`startService: ${webRoot}/index.html is missing; run "npm run build:web" first`);
  }
  const dataDir = mkdtempSync(join(tmpdir(), "quorix-e2e-"));
  const child = spawn(
    binary,
    ["--listen", "127.0.0.1:0", "--data-dir", dataDir, "--web-root", webRoot, ...(options.args ?? [])],
    {
      stdio: ["ignore", "pipe", "pipe"],
      env: { ...process.env, ASAN_OPTIONS: "detect_leaks=0", ...options.env },
    },
  );
  let log = "";
  child.stdout?.on("data", (chunk: Buffer) => (log += chunk.toString()));
  const port = await new Promise<number>((resolvePort, reject) => {
    const timer = setTimeout(() => reject(new Error(`service did not report its port within 30 s:\n${log}`)), 30_000);
    child.stderr?.on("data", (chunk: Buffer) => {
      log += chunk.toString();
      const match = /listening on http:\/\/[^:]+:(\d+)/.exec(log);
      if (match) {
        clearTimeout(timer);
        resolvePort(Number(match[1]));
      }
    });
    child.once("exit", (code, signal) => {
      clearTimeout(timer);
      reject(new Error(`service exited early (${code ?? signal}):\n${log}`));
    });
    child.once("error", (error) => {
      clearTimeout(timer);
      rmSync(dataDir, { recursive: true, force: true });
      reject(new Error(`cannot start ${binary}: ${error.message}`));
    });
  });
  const origin = `http://127.0.0.1:${port}`;
  const handle: ServiceHandle = {
    port,
    origin,
    apiBase: `${origin}/api`,
    dataDir,
    logs: () => log,
    stop: () => stopProcess(child, dataDir),
  };
  try {
    await waitForHealth(handle.apiBase);
  } catch (error) {
    await handle.stop();
    throw error;
  }
  return handle;
}

async function waitForHealth(apiBase: string): Promise<void> {
  const deadline = Date.now() + 30_000;
  let last = "";
  while (Date.now() < deadline) {
    try {
      const response = await fetch(`${apiBase}/health`);
      if (response.ok) return;
      last = `status ${response.status}`;
    } catch (error) {
      last = String(error);
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`GET ${apiBase}/health did not succeed within 30 s (${last})`);
}

async function stopProcess(child: ChildProcess, dataDir: string): Promise<void> {
  if (child.exitCode === null && child.signalCode === null) {
    const exited = new Promise<void>((r) => child.once("exit", () => r()));
    child.kill("SIGTERM");
    const timer = setTimeout(() => child.kill("SIGKILL"), 10_000);
    await exited;
    clearTimeout(timer);
  }
  rmSync(dataDir, { recursive: true, force: true });
}

/** Starts Debian's Chromium, headless. */
export function launchBrowser(): Promise<Browser> {
  return chromium.launch({ executablePath: "/usr/bin/chromium", args: CHROMIUM_ARGS });
}

export interface ContextOptions {
  viewport?: { width: number; height: number };
}

/** A browser context whose requests for the built-in service address go to the test service. */
export async function newScreenContext(
  browser: Browser,
  service: Pick<ServiceHandle, "origin">,
  options: ContextOptions = {},
): Promise<BrowserContext> {
  const context = await browser.newContext({ viewport: options.viewport ?? { width: 1280, height: 800 } });
  // The machine is shared by several builds; waits are generous so load alone does not fail a test.
  context.setDefaultTimeout(45_000);
  context.setDefaultNavigationTimeout(45_000);
  await routeServiceTo(context, service.origin);
  return context;
}

/** Sends every request for the built-in service address to `origin` instead, unchanged otherwise. */
export async function routeServiceTo(context: BrowserContext, origin: string): Promise<void> {
  await context.route(`${BUILT_API_ORIGIN}/**`, (route) => {
    const url = origin + route.request().url().slice(BUILT_API_ORIGIN.length);
    return route.continue({ url });
  });
}

/** A signed-in session as the service returns it. */
export interface Session {
  token: string;
  user: { id: string; name: string; email: string; institution: string };
  email: string;
  password: string;
}

let accounts = 0;

/** A fresh e-mail address, unique within this run. */
export function uniqueEmail(prefix = "user"): string {
  accounts += 1;
  return `${prefix}.${process.pid}.${Date.now()}.${accounts}@lab.example`;
}

/** Registers an account through the API and returns its session. */
export async function registerUser(
  service: Pick<ServiceHandle, "apiBase">,
  overrides: { email?: string; password?: string; name?: string; institution?: string; inviteCode?: string } = {},
): Promise<Session> {
  const email = overrides.email ?? uniqueEmail();
  const password = overrides.password ?? "correct horse";
  const body: Record<string, string> = { email, password, name: overrides.name ?? "Test Researcher" };
  if (overrides.institution) body.institution = overrides.institution;
  if (overrides.inviteCode) body.inviteCode = overrides.inviteCode;
  const response = await fetch(`${service.apiBase}/auth/register`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify(body),
  });
  const answer = (await response.json()) as { token?: string; user?: Session["user"]; error?: string };
  if (!response.ok || !answer.token || !answer.user) {
    throw new Error(`registerUser: ${response.status} ${answer.error ?? JSON.stringify(answer)}`);
  }
  return { token: answer.token, user: answer.user, email, password };
}

/** Writes the session into the page's storage (the page is moved to the service's origin if needed). */
export async function storeSession(page: Page, service: Pick<ServiceHandle, "origin">, session: Session): Promise<void> {
  if (!page.url().startsWith(service.origin)) await page.goto(`${service.origin}/404.html`);
  await page.evaluate(
    ({ token, user }) => {
      localStorage.setItem("token", token);
      localStorage.setItem("user", JSON.stringify(user));
    },
    { token: session.token, user: session.user },
  );
}

/** Opens a screen (a path such as "/auth" or "/cli-auth?code=X") in a new page of the context. */
export async function openScreen(
  context: BrowserContext,
  service: Pick<ServiceHandle, "origin">,
  path: string,
  session?: Session,
): Promise<Page> {
  const page = await context.newPage();
  if (session) await storeSession(page, service, session);
  await page.goto(service.origin + path);
  return page;
}

/** What `e2eSuite` makes available to the tests of a file once `beforeAll` has run. */
export interface E2E {
  service: ServiceHandle;
  browser: Browser;
  /** A fresh context per call, routed to the service. */
  context(options?: ContextOptions): Promise<BrowserContext>;
}

/** Starts one service and one browser for the file's tests and stops them afterwards. */
export function e2eSuite(options: ServiceOptions = {}): E2E {
  const suite = {} as E2E;
  const contexts: BrowserContext[] = [];
  beforeAll(async () => {
    suite.service = await startService(options);
    suite.browser = await launchBrowser();
    suite.context = async (contextOptions) => {
      const context = await newScreenContext(suite.browser, suite.service, contextOptions);
      contexts.push(context);
      return context;
    };
  });
  afterAll(async () => {
    for (const context of contexts) await context.close().catch(() => {});
    await suite.browser?.close();
    await suite.service?.stop();
  });
  return suite;
}
