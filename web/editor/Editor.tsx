/*
 * The editor screen. Places left for the agent and files work, marked "slot" below:
 *   - header slot (`runSlot` of EditorHeader): the "CLI is writing" badge lives beside the follow
 *     pill already; run controls (cancel, status) go into the header slot;
 *   - right panel slot (`threadPanel`): the agent thread panel; when present it takes `rightWidth`
 *     px on the right unless focus mode hides it;
 *   - bottom slot (`voiceBar`): the voice bar, fixed at the bottom in the 220 px the page keeps free.
 * Places for later parts: the health meter and the Export button go in EditorHeader before the
 * focus toggle; the bibliography is PaperCard's `bibliography`; the project-folder section, the
 * bulk-selection bar and the storage meter go in SidePanel around its outline groups.
 * The run controller reaches the document through `EditorBridge` (window.__QUORIX_EDITOR__ too,
 * for automation): its `handlers` are the document change handlers, `setRun` reports the run.
 */
import type { ComponentChildren } from "preact";
import { useCallback, useEffect, useMemo, useRef, useState } from "preact/hooks";
import { api } from "../lib/api";
import { useNotify } from "../lib/Notification";
import { buildAgentContext, chunksById, type ChunkSelection } from "./agentcontext";
import { ChunkList } from "./ChunkList";
import type { ChunkActions } from "./ChunkView";
import { indexReferences } from "./citations";
import type { EditorBridge } from "./editorbridge";
import { EditorHeader } from "./EditorHeader";
import { FollowPill } from "./FollowPill";
import { GridOverlay } from "./GridOverlay";
import type { OutlineItem } from "./outline";
import { draftChunkRows } from "./outline";
import { fileEntries, fileRows, referenceRows } from "./outlinefiles";
import type { LoadedPaper } from "./model";
import { PaperCard } from "./PaperCard";
import { scrollToMiddle } from "./scroll";
import { createEditorServices, idleRun, type RunView } from "./services";
import { SidePanel } from "./SidePanel";
import type { InsertKind } from "./slash";
import { useDocument } from "./useDocument";
import { useFollowGuards } from "./useFollowGuards";
import { useNarrow, useNarrowerThan } from "./useNarrow";
import { usePanelResize } from "./usePanelResize";
import { usePaperLoader } from "./usePaperLoader";
import { useSelectionTracking } from "./useSelectionTracking";
import { useTransientFlags } from "./useTransientFlags";
import "./editor.css";

declare global {
  interface Window {
    __QUORIX_EDITOR__?: EditorBridge;
  }
}

type SortKey = "Name" | "Size" | "Type";

/** Window width from which the files panel, the thread panel and a page of about 420 px fit side by side. */
const roomyWidth = 1100;

/** Optional pieces placed into the editor's layout by the agent work. */
export interface EditorSlots {
  threadPanel?: ComponentChildren;
  runSlot?: ComponentChildren;
  voiceBar?: ComponentChildren;
}

/** The editor screen at /editor. */
export function Editor({ slots = {}, onPaperLoaded }: { slots?: EditorSlots; onPaperLoaded?: (paper: LoadedPaper | null) => void }) {
  const notify = useNotify();
  const services = useMemo(() => createEditorServices(notify), []);
  const { store, reveals, ops } = services;
  const doc = useDocument(store);
  const load = usePaperLoader(store, notify, onPaperLoaded);

  const [run, setRun] = useState<RunView>(idleRun);
  const [followMode, setFollowMode] = useState(true);
  services.follow.on = followMode;
  const [working, setWorking] = useState<ReadonlySet<string>>(new Set());
  const [activeIndex, setActiveIndex] = useState(-1);
  const selection = useSelectionTracking();

  // A window too narrow for both side panels and a readable page starts with the files panel
  // tucked away, and tucks it away when it is made that narrow; widening it again leaves the
  // panel as the user has it.
  const cramped = useNarrowerThan(roomyWidth);
  const [leftOpen, setLeftOpen] = useState(!cramped);
  useEffect(() => {
    if (cramped) setLeftOpen(false);
  }, [cramped]);
  const [leftWidth, setLeftWidth] = useState(280);
  const [rightWidth, setRightWidth] = useState(380);
  const [focusMode, setFocusMode] = useState(false);
  const [panelView, setPanelView] = useState<"sidebar" | "grid">("sidebar");
  const [gridTab, setGridTab] = useState<"files" | "references">("files");
  const [gridDetail, setGridDetail] = useState<string | null>(null);
  const [search, setSearch] = useState("");
  const [sortKey, setSortKey] = useState<SortKey>("Name");
  const [collapsed, setCollapsed] = useState<ReadonlySet<string>>(new Set());
  const [selected, setSelected] = useState<ReadonlySet<string>>(new Set());
  // A project file or a reference opens in the grid overlay's detail pane, on its tab (state
  // setters only, so the stable bridge and callbacks below may keep the first render's copy).
  const openGridDetail = (tab: "files" | "references", itemId: string) => {
    setPanelView("grid");
    setGridTab(tab);
    setGridDetail(itemId);
  };
  const narrow = useNarrow();

  const citations = useMemo(() => indexReferences(doc.references), [doc.references]);
  useTransientFlags(store, doc.chunks);

  // Run status: a start turns follow mode on; leaving "running" finishes every reveal at once.
  const lastStatus = useRef(run.status);
  useEffect(() => {
    if (run.status === "running" && lastStatus.current !== "running") setFollowMode(true);
    if (run.status !== "running" && lastStatus.current === "running") reveals.finishAll();
    lastStatus.current = run.status;
  }, [run.status, reveals]);
  const running = run.status === "running";
  const releaseFollow = useCallback(() => setFollowMode(false), []);
  useFollowGuards(running && followMode, followMode, reveals, services.chunkElement, releaseFollow);

  // Chunks under work: the first by id comes into view whenever the set changes.
  useEffect(() => {
    if (working.size === 0) return;
    const first = [...working].sort()[0]!;
    services.scrollToChunk(first);
  }, [working, services]);

  // The project file list, once the paper is known.
  useEffect(() => {
    if (!doc.paperId) return;
    let cancelled = false;
    api.listProjectFiles(doc.paperId).then(
      (r) => !cancelled && store.update({ projectFiles: Array.isArray(r?.projectFiles) ? r.projectFiles : [] }),
      () => {},
    );
    return () => {
      cancelled = true;
    };
  }, [doc.paperId, store]);

  // The bridge reads the latest state through a ref so its identity never changes.
  const live = useRef({ doc, activeIndex, selection: selection as ChunkSelection | null });
  live.current = { doc, activeIndex, selection };
  const bridge = useMemo<EditorBridge>(
    () => ({
      services,
      handlers: services.handlers,
      agentContext: () => {
        const { doc: d, activeIndex: a, selection: s } = live.current;
        return buildAgentContext({ paperId: d.paperId ?? "", title: d.title, setup: d.setup, chunks: d.chunks, activeIndex: a, selection: s });
      },
      chunksById: () => chunksById(live.current.doc.chunks),
      setRun,
      setFollowMode,
      setWorkingChunks: setWorking,
      setThreadWidth: setRightWidth,
      selection: () => live.current.selection,
      openProjectFile: (name) => {
        if (!fileEntries(live.current.doc.projectFiles).some((f) => f.name === name)) return;
        openGridDetail("files", `file-${name}`);
      },
    }),
    [services],
  );
  useEffect(() => {
    window.__QUORIX_EDITOR__ = bridge;
    return () => {
      if (window.__QUORIX_EDITOR__ === bridge) delete window.__QUORIX_EDITOR__;
    };
  }, [bridge]);

  const activeId = activeIndex >= 0 && activeIndex < doc.chunks.length ? doc.chunks[activeIndex]!.id : null;
  const chunkActions = useMemo<Omit<ChunkActions, "contextMenu" | "gripDown" | "gripUp">>(
    () => ({
      register: services.registerChunk,
      activate: (id) => setActiveIndex(store.get().chunks.findIndex((c) => c.id === id)),
      finishReveal: (id) => reveals.finish(id),
      saveContent: ops.saveContent,
      saveHeading: ops.saveHeading,
      slashPick: (id, kind) => {
        const at = store.get().chunks.findIndex((c) => c.id === id);
        void ops.insert(at < 0 ? store.get().chunks.length : at + 1, kind);
      },
      citationClick: (refId) => {
        // The reference editor opens in the detail viewer; until it is placed, the grid's detail pane shows it.
        openGridDetail("references", `ref-${refId}`);
      },
    }),
    [services, store, reveals, ops],
  );

  const onInsert = useCallback((position: number, kind: InsertKind) => void ops.insert(position, kind), [ops]);

  const outline = useMemo(
    () => ({
      chunks: draftChunkRows(doc.chunks, doc.blocks, search),
      files: fileRows(fileEntries(doc.projectFiles), search, sortKey),
      references: referenceRows(doc.references, search),
    }),
    [doc.chunks, doc.blocks, doc.projectFiles, doc.references, search, sortKey],
  );

  const onRowClick = useCallback(
    (item: OutlineItem, shift: boolean) => {
      setSelected((old) => {
        if (!shift) return new Set([item.id]);
        const next = new Set(old);
        if (next.has(item.id)) next.delete(item.id);
        else next.add(item.id);
        return next;
      });
      if (item.sectionId && (item.kind === "section" || item.kind === "figure" || item.kind === "table" || item.kind === "equation")) {
        const index = store.get().chunks.findIndex((c) => c.id === item.sectionId);
        if (index >= 0) setActiveIndex(index);
        if (item.kind === "section" || item.kind === "figure") services.scrollToChunk(item.sectionId);
        else {
          const block = document.querySelector(`[data-block-id="${CSS.escape(item.id.slice(4))}"]`);
          if (block) scrollToMiddle(block);
        }
      } else if (item.kind === "ref" || item.kind === "file") {
        openGridDetail(item.kind === "ref" ? "references" : "files", item.id);
      }
    },
    [store, services],
  );

  const panelCallbacks = useMemo(
    () => ({
      onSearch: setSearch,
      onSort: setSortKey,
      onToggleGroup: (title: string) =>
        setCollapsed((old) => {
          const next = new Set(old);
          if (next.has(title)) next.delete(title);
          else next.add(title);
          return next;
        }),
      onRowClick,
      onOpen: () => setLeftOpen(true),
      onClose: () => setLeftOpen(false),
      onGrid: () => setPanelView("grid"),
      onUpload: (files: FileList) => {
        const id = store.get().paperId;
        if (!id) return;
        Promise.all([...files].map((f) => api.uploadProjectFile(id, f)))
          .then(() => api.listProjectFiles(id))
          .then((r) => store.update({ projectFiles: Array.isArray(r?.projectFiles) ? r.projectFiles : [] }))
          .catch(() => notify("Upload failed", "The file could not be uploaded"));
      },
    }),
    [onRowClick, store, notify],
  );
  const startLeftResize = usePanelResize(leftWidth, setLeftWidth, 200, 420);
  const showLeft = leftOpen && !narrow;
  const hasRight = !!slots.threadPanel && !narrow;
  const showRight = hasRight && !focusMode;
  // While the panel is tucked away its "Files" tab keeps a strip of the left edge.
  const leftInset = showLeft ? leftWidth : narrow ? 0 : 36;
  const rightInset = showRight ? rightWidth : 0;

  return (
    <div class={`ed-screen${running ? " is-running" : ""}`}>
      <EditorHeader title={doc.title} focusMode={focusMode} onFocusMode={() => setFocusMode(!focusMode)} runSlot={slots.runSlot} />
      {running || run.observing ? <FollowPill right={rightInset + 20} followOn={followMode} observing={run.observing} source={run.source} onToggle={() => setFollowMode(!followMode)} /> : null}
      {!narrow ? (
        <SidePanel
          open={leftOpen}
          width={leftWidth}
          groups={outline}
          search={search}
          sortKey={sortKey}
          collapsed={collapsed}
          selected={selected}
          {...panelCallbacks}
          onResizeStart={startLeftResize}
        />
      ) : null}
      <main class="ed-main" style={{ paddingLeft: `${leftInset}px`, paddingRight: `${rightInset}px` }}>
        <PaperCard
          loading={load.loading}
          failed={load.failed}
          title={doc.title}
          authors={doc.authors}
          chunkCount={doc.chunks.length}
          locked={running}
          glowing={running && followMode}
          onTitle={ops.saveTitle}
          onAuthors={ops.saveAuthors}
          onAddSection={() => void ops.addSection()}
        >
          <ChunkList
            chunks={doc.chunks}
            blocks={doc.blocks}
            figures={doc.placedFigures}
            citations={citations}
            activeId={activeId}
            working={working}
            reveals={reveals}
            onInsert={onInsert}
            onReorder={ops.reorder}
            onDelete={ops.deleteChunk}
            actions={chunkActions}
          />
        </PaperCard>
      </main>
      {/* slot: agent thread panel (right) */}
      {hasRight ? (
        // Focus mode slides the panel out instead of unmounting it, so the thread keeps its place.
        <aside
          class={`ed-agent-panel${showRight ? "" : " is-hidden"}`}
          data-side-panel="agent"
          style={{ width: `${rightWidth}px` }}
          aria-hidden={!showRight}
          inert={!showRight}
        >
          {slots.threadPanel}
        </aside>
      ) : null}
      {/* slot: voice bar (bottom) */}
      {slots.voiceBar ? <div class="ed-voice-bar" style={{ left: `${leftInset}px`, right: `${rightInset}px` }}>{slots.voiceBar}</div> : null}
      {panelView === "grid" ? (
        <GridOverlay
          tab={gridTab}
          files={outline.files}
          references={outline.references}
          detail={gridDetail}
          search={search}
          sortKey={sortKey}
          selected={selected}
          onTab={(tab) => {
            setGridTab(tab);
            setSelected(new Set());
            setGridDetail(null);
          }}
          onDetail={setGridDetail}
          onSearch={setSearch}
          onSort={setSortKey}
          onClose={() => {
            setPanelView("sidebar");
            setGridDetail(null);
          }}
        />
      ) : null}
    </div>
  );
}
