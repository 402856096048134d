import { hostAvailable } from "./host";

export { hostAvailable };

/** One entry of a local folder listing. */
export interface FileInfo {
  name: string;
  path: string;
  size: number;
  extension: string;
}

/** A file picked from the local disk and read through the host. */
export interface HostUpload {
  name: string;
  data: Uint8Array;
  size: number;
}

export interface PickFilesOptions {
  title?: string;
  multiple?: boolean;
  filters?: { name: string; extensions: string[] }[];
}

let bridgeModule: Promise<typeof import("./bridge")> | null = null;

/** Calls a host command by name, loading the bridge client on first use. */
export async function hostInvoke<T = unknown>(name: string, args: Record<string, unknown> = {}): Promise<T> {
  // A failed load is not kept, so the next call tries again.
  bridgeModule ??= import("./bridge").catch((err: unknown) => {
    bridgeModule = null;
    throw err;
  });
  const { callHost } = await bridgeModule;
  return (await callHost(name, args)) as T;
}

/** Lists the data files of a folder inside the linked project root. */
export function hostListFiles(dir: string): Promise<FileInfo[]> {
  return hostInvoke<FileInfo[]>("list_project_files", { dir });
}

/** Reads one file inside the linked project root. */
export async function hostReadFile(path: string): Promise<Uint8Array> {
  const bytes = await hostInvoke<number[]>("read_file_bytes", { path });
  return Uint8Array.from(bytes);
}

/** Links a folder as the project root. */
export async function hostSetRoot(dir: string): Promise<void> {
  await hostInvoke("set_project_root", { dir });
}

/** Native dialog for one folder; null when cancelled. */
export async function hostPickFolder(title?: string): Promise<string | null> {
  const picked = await hostInvoke<string | null>("dialog_open", {
    title: title ?? "Select project folder",
    directory: true,
    multiple: false,
  });
  return picked ?? null;
}

const defaultFilters = [
  { name: "Data Files", extensions: ["pdf", "xlsx", "xls", "csv", "txt", "dat", "xy", "zip"] },
  { name: "All Files", extensions: ["*"] },
];

/** Native dialog for files; a list of paths, or null when cancelled. */
export async function hostPickFiles(options: PickFilesOptions = {}): Promise<string[] | null> {
  const picked = await hostInvoke<string | string[] | null>("dialog_open", {
    title: options.title ?? "Select characterization data files",
    directory: false,
    multiple: options.multiple ?? true,
    filters: options.filters ?? defaultFilters,
  });
  if (picked == null) return null;
  return Array.isArray(picked) ? picked : [picked];
}

/** Reads a picked file and names it after the last path component. */
export async function hostReadUpload(path: string): Promise<HostUpload> {
  const data = await hostReadFile(path);
  const name = path.split(/[/\\]/).pop() || "unknown";
  return { name, data, size: data.length };
}
