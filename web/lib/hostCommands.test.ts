import { afterEach, describe, expect, it, vi } from "vitest";
import {
  hostAvailable,
  hostInvoke,
  hostListFiles,
  hostPickFiles,
  hostPickFolder,
  hostReadFile,
  hostReadUpload,
  hostSetRoot,
} from "./hostCommands";

function installHost(answer: (command: string, args: Record<string, unknown>) => unknown) {
  const invoke = vi.fn(async (command: string, args: Record<string, unknown>) => answer(command, args));
  window.__QUORIX_HOST__ = { invoke };
  return invoke;
}

afterEach(() => {
  delete window.__QUORIX_HOST__;
});

describe("host detection", () => {
  it("is false without the bridge object and true with it", () => {
    expect(hostAvailable()).toBe(false);
    installHost(() => null);
    expect(hostAvailable()).toBe(true);
  });
});

describe("host commands", () => {
  it("call the project-folder commands with their arguments", async () => {
    const files = [{ name: "a.csv", path: "a.csv", size: 3, extension: "csv" }];
    const invoke = installHost((command) => (command === "list_project_files" ? files : command === "read_file_bytes" ? [0, 127, 255] : null));
    expect(await hostListFiles("runs")).toEqual(files);
    expect(await hostReadFile("a.csv")).toEqual(new Uint8Array([0, 127, 255]));
    expect(await hostSetRoot("/data/p")).toBeUndefined();
    expect(invoke.mock.calls).toEqual([
      ["list_project_files", { dir: "runs" }],
      ["read_file_bytes", { path: "a.csv" }],
      ["set_project_root", { dir: "/data/p" }],
    ]);
  });

  it("pass the host's error text on as the Error's message", async () => {
    installHost(() => {
      throw new Error("No project folder set");
    });
    await expect(hostListFiles("")).rejects.toThrow(new Error("No project folder set"));
  });

  it("turn a rejection that is not an Error into one", async () => {
    window.__QUORIX_HOST__ = { invoke: () => Promise.reject("Access denied") };
    const failure = await hostInvoke("read_file_bytes", { path: "x" }).catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(Error);
    expect((failure as Error).message).toBe("Access denied");
  });

  it("fail with a clear text when the host is absent", async () => {
    await expect(hostInvoke("list_project_files", { dir: "" })).rejects.toThrow("Quorix desktop host is not available");
  });
});

describe("native dialogs", () => {
  it("pick a folder with the default or a given title", async () => {
    const invoke = installHost((_, args) => (args.title === "Link" ? null : "/home/r/paper"));
    expect(await hostPickFolder()).toBe("/home/r/paper");
    expect(await hostPickFolder("Link")).toBeNull();
    expect(invoke.mock.calls[0]).toEqual(["dialog_open", { title: "Select project folder", directory: true, multiple: false }]);
  });

  it("pick files with the default filters and wrap a single path", async () => {
    const answers: unknown[] = [["/a.csv", "/b.pdf"], "/only.xy", null, undefined];
    const invoke = installHost(() => answers.shift());
    expect(await hostPickFiles()).toEqual(["/a.csv", "/b.pdf"]);
    expect(await hostPickFiles({ multiple: false })).toEqual(["/only.xy"]);
    expect(await hostPickFiles()).toBeNull();
    expect(await hostPickFiles()).toBeNull();
    expect(invoke.mock.calls[0]).toEqual([
      "dialog_open",
      {
        title: "Select characterization data files",
        directory: false,
        multiple: true,
        filters: [
          { name: "Data Files", extensions: ["pdf", "xlsx", "xls", "csv", "txt", "dat", "xy", "zip"] },
          { name: "All Files", extensions: ["*"] },
        ],
      },
    ]);
    expect(invoke.mock.calls[1][1]).toMatchObject({ multiple: false });
  });
});

describe("hostReadUpload", () => {
  const cases: { path: string; name: string }[] = [
    { path: "/home/r/data/scan.csv", name: "scan.csv" },
    { path: "C:\\Users\\r\\scan.xy", name: "scan.xy" },
    { path: "mixed\\dir/inner.dat", name: "inner.dat" },
    { path: "bare.txt", name: "bare.txt" },
    { path: "/home/r/", name: "unknown" },
    { path: "", name: "unknown" },
  ];
  for (const c of cases) {
    it(`names ${JSON.stringify(c.path)} "${c.name}"`, async () => {
      installHost(() => [1, 2, 3]);
      expect(await hostReadUpload(c.path)).toEqual({ name: c.name, data: new Uint8Array([1, 2, 3]), size: 3 });
    });
  }
});
