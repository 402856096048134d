import { createPortal } from "preact/compat";
import { useCallback, useEffect, useLayoutEffect, useState } from "preact/hooks";
import { api } from "../../lib/api";
import { useNotify } from "../../lib/Notification";
import type { EditorBridge } from "../editorbridge";
import type { LoadedPaper } from "../model";
import { agentRuntime, useAgentRuntime } from "./agentRuntime";
import { DevPanel } from "./DevPanel";
import { FocusRing, useFocusScroll } from "./FocusRing";
import { RunButtons, SendProgressBar } from "./RunControls";
import { RunTraceViewer } from "./RunTraceViewer";
import { ThreadPanel } from "./ThreadPanel";
import { subscribePerFrame } from "../useDocument";
import "./agent.css";

/** Finds the editor's bridge, which the screen publishes once it has mounted. */
function useEditorBridge(): EditorBridge | null {
  const [bridge, setBridge] = useState<EditorBridge | null>(() => window.__QUORIX_EDITOR__ ?? null);
  useEffect(() => {
    if (bridge) return;
    let frame = 0;
    const look = () => {
      if (window.__QUORIX_EDITOR__) setBridge(window.__QUORIX_EDITOR__);
      else frame = requestAnimationFrame(look);
    };
    look();
    return () => cancelAnimationFrame(frame);
  }, [bridge]);
  return bridge;
}

/** Run machinery that lives in the header: attaches the editor, Escape, focus, debug panel and trace viewer. */
export function AgentRunSlot() {
  const runtime = useAgentRuntime();
  const bridge = useEditorBridge();
  const state = runtime.state;
  useEffect(() => {
    if (bridge) runtime.attach(bridge);
  }, [bridge, runtime]);

  const running = state.status === "running";
  // A layout effect, so Escape works from the very frame that first shows the run as running.
  useLayoutEffect(() => {
    if (!running) return;
    const onKey = (e: KeyboardEvent) => {
      // An open trace viewer takes Escape for itself: closing an overlay must not stop the run.
      if (e.key !== "Escape" || runtime.inspectRunId !== null) return;
      runtime.session.escape();
      e.preventDefault();
      e.stopImmediatePropagation();
    };
    // Capture on the window runs ahead of every other key handler of the page.
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [running, runtime]);

  useFocusScroll(
    { sectionId: state.focusedSectionId, blockId: state.focusedBlockId, citationRefId: state.focusedCitationRefId, pulse: state.focusPulse },
    (id) => bridge?.services.chunkElement(id),
    (id) => bridge?.services.scrollToChunk(id),
  );

  const paperId = runtime.openPaperId;
  const closeTrace = useCallback(() => runtime.inspect(null), [runtime]);
  // Rendered into the body: the fixed header that holds this slot stacks its content in its own
  // layer, and these belong to the page and window.
  return createPortal(
    <>
      <SendProgressBar progress={runtime.session.sendProgress} />
      {state.focusedSectionId && bridge && <FocusRing sectionId={state.focusedSectionId} element={bridge.services.chunkElement} />}
      <DevPanel />
      {runtime.inspectRunId && paperId && <RunTraceViewer paperId={paperId} runId={runtime.inspectRunId} onClose={closeTrace} />}
    </>,
    document.body,
  );
}

/** The voice bar's run buttons. */
export function AgentVoiceSlot() {
  const runtime = useAgentRuntime();
  const paperId = runtime.openPaperId;
  return (
    <div class="qa-voice-bar">
      <RunButtons
        state={runtime.state}
        paperOpen={paperId !== null}
        onStopObserving={() => runtime.session.controller.stopObserving()}
        onCancel={() => paperId && void runtime.session.controller.cancel(paperId)}
      />
    </div>
  );
}

/** The thread panel wired to the page's agent and the editor's document. */
export function AgentThreadSlot() {
  const runtime = useAgentRuntime();
  const notify = useNotify();
  const bridge = runtime.bridge;
  const [, setDocTick] = useState(0);
  useEffect(() => (bridge ? subscribePerFrame(bridge.services.store, () => setDocTick((n) => n + 1)) : undefined), [bridge]);
  const doc = bridge?.services.store.get();
  const state = runtime.state;
  const paperId = runtime.openPaperId;
  const session = runtime.session;
  const controller = session.controller;
  const files = (doc?.projectFiles ?? []).filter(
    (f): f is { name: string } => typeof f === "object" && f !== null && typeof (f as { name?: unknown }).name === "string",
  );

  const upload = async (picked: File[]) => {
    if (!paperId || !bridge) return;
    for (const file of picked) {
      try {
        await api.uploadProjectFile(paperId, file);
        notify("Uploaded", file.name);
      } catch {
        notify("Failed", `Could not upload ${file.name}`);
      }
    }
    try {
      const answer = await api.listProjectFiles(paperId);
      bridge.services.store.update({ projectFiles: Array.isArray(answer?.projectFiles) ? answer.projectFiles : [] });
    } catch {
      // the list stays as it was
    }
  };

  return (
    <ThreadPanel
      state={state}
      paperId={paperId}
      refFetchEvents={doc?.refFetchEvents ?? []}
      yoloMode={session.yolo || (state.observing && state.source === "cli")}
      labelCtx={bridge ? { chunksById: bridge.chunksById() } : undefined}
      width={runtime.threadWidth}
      onWidthChange={(w) => runtime.setThreadWidth(w)}
      focusHidden={false}
      onCancel={() => paperId && void controller.cancel(paperId)}
      onConfirm={(id) => void controller.confirm(id)}
      onInspectRun={(runId) => runtime.inspect(runId)}
      onResumeRun={(kind, runId) => bridge && void session.resume(kind, runId, bridge.agentContext())}
      onNewSession={() => session.newConversation()}
      onOpenProjectMemory={() => bridge?.openProjectFile("QUORIX.md")}
      onToggleYolo={(value) => session.setYolo(value)}
      composer={{
        inputText: runtime.composerText,
        onInputTextChange: (t) => runtime.setComposerText(t),
        onSend: (text) => {
          runtime.setComposerText("");
          if (bridge) void session.send(text, () => bridge.agentContext(), "keyboard");
        },
        voicePhase: "idle",
        voiceTranscript: "",
        onToggleVoice: () => {},
        voiceAvailable: false,
        disabled: !bridge || !paperId,
        isRunning: state.status === "running",
        onUploadFiles: upload,
        mentionFiles: files,
      }}
    />
  );
}

/** The agent's pieces for the editor's layout slots, fresh elements for each render. */
export function agentSlots() {
  return { runSlot: <AgentRunSlot />, threadPanel: <AgentThreadSlot />, voiceBar: <AgentVoiceSlot /> };
}

/** Seeds the task plan and memory sizes from the loaded paper record. */
export function agentPaperLoaded(paper: LoadedPaper | null): void {
  if (!paper) return;
  const session = agentRuntime().session;
  if (paper.todos && paper.todos.length > 0) session.controller.seedTodos(paper.todos as never);
  session.controller.seedMemory(paper.projectMemoryLength, paper.sessionMemoryLength);
}
