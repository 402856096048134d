import type { AgentEvent, DocumentChangeHandlers } from "./types";

const str = (v: unknown): string | undefined => (typeof v === "string" ? v : undefined);

/** Calls the document change handler an event names; a missing handler is skipped. Answers whether one was called. */
export function dispatchDocumentEvent(event: AgentEvent, h: DocumentChangeHandlers): boolean {
  switch (event.type) {
    case "section.add":
      if (!h.onSectionAdd || typeof event.section !== "object" || event.section === null) return false;
      h.onSectionAdd(event.section as Parameters<NonNullable<DocumentChangeHandlers["onSectionAdd"]>>[0]);
      return true;
    case "section.edit":
      if (!h.onSectionEdit) return false;
      h.onSectionEdit(String(event.sectionId), str(event.newContent), str(event.newTitle), str(event.updatedAt));
      return true;
    case "section.remove":
      if (!h.onSectionRemove) return false;
      h.onSectionRemove(String(event.sectionId));
      return true;
    case "reference.add":
      if (!h.onReferenceAdd || typeof event.reference !== "object" || event.reference === null) return false;
      h.onReferenceAdd(event.reference as Record<string, unknown>);
      return true;
    case "reference.renumber":
      if (!h.onReferenceRenumber) return false;
      h.onReferenceRenumber(Array.isArray(event.assignments) ? (event.assignments as { id: string; num: number }[]) : []);
      return true;
    case "figure.insert":
      if (!h.onFigureInsert || typeof event.figure !== "object" || event.figure === null) return false;
      h.onFigureInsert(event.figure as { id: string; caption: string; afterSectionId: string });
      return true;
    case "block.insert":
      if (!h.onBlockInsert || typeof event.block !== "object" || event.block === null) return false;
      h.onBlockInsert(event.block as Record<string, unknown>);
      return true;
    case "block.edit":
      if (!h.onBlockEdit) return false;
      h.onBlockEdit(String(event.blockId), str(event.caption), event.data, str(event.updatedAt));
      return true;
    case "block.remove":
      if (!h.onBlockRemove) return false;
      h.onBlockRemove(String(event.blockId));
      return true;
    case "file.changed":
      if (!h.onFileChanged) return false;
      h.onFileChanged(event.change, event.path);
      return true;
    case "paper.metadata":
      if (!h.onPaperMetadata) return false;
      h.onPaperMetadata(typeof event.fields === "object" && event.fields !== null ? (event.fields as Record<string, unknown>) : {}, event.setupComplete);
      return true;
    case "ref_fetch.start":
      if (!h.onRefFetchStart) return false;
      h.onRefFetchStart(String(event.refId), str(event.refTitle) ?? "");
      return true;
    case "ref_fetch.done":
      if (!h.onRefFetchDone) return false;
      h.onRefFetchDone(String(event.refId), str(event.source) ?? "", str(event.tldrPreview) ?? "", Number(event.keyClaimCount) || 0);
      return true;
    case "ref_fetch.failed":
      if (!h.onRefFetchFailed) return false;
      h.onRefFetchFailed(String(event.refId), str(event.error) ?? "");
      return true;
    default:
      return false;
  }
}
