/** What the editor page exposes of itself to the agent wiring, as the editor tests use it. */
interface EditorPageBridge {
  handlers: {
    onSectionAdd(section: { id: string; num: string; title: string; content?: string; parentId?: string; afterSectionId?: string }): void;
    onSectionEdit(sectionId: string, newContent?: string, newTitle?: string): void;
  };
  setRun(run: { status: "idle" | "running" | "complete" | "error" | "cancelled"; observing: boolean; source: string | null }): void;
  services: { ops: { updateBlock(blockId: string, changes: { caption?: string }): Promise<void> } };
}

declare global {
  interface Window {
    __QUORIX_EDITOR__?: EditorPageBridge;
  }
}

export {};
