import { useEffect, useMemo, useState } from "preact/hooks";
import { AgentSession } from "./agentSession";
import type { AgentRunState, DocumentChangeHandlers } from "./types";

/** Voice capture's part in the Escape rule: active while listening or connecting. */
export interface VoiceEscape {
  active: boolean;
  /** Cancels the capture and discards its transcript. */
  cancel: () => void;
}

/**
 * The editor's agent: one session per page, its run state, yolo flag and send progress.
 * Opens the paper's conversation and status poll while `paperId` is set.
 */
export function useAgent(paperId: string | null, handlers: DocumentChangeHandlers, voice?: VoiceEscape) {
  const session = useMemo(() => new AgentSession(), []);
  const [state, setState] = useState<AgentRunState>(session.controller.state);
  const [, setTick] = useState(0);

  useEffect(() => {
    const stopState = session.controller.subscribe(setState);
    const stopSession = session.subscribe(() => setTick((n) => n + 1));
    return () => {
      stopState();
      stopSession();
      session.dispose();
    };
  }, [session]);

  session.controller.setHandlers(handlers);

  useEffect(() => {
    if (!paperId) return;
    session.openPaper(paperId);
    return () => session.closePaper();
  }, [session, paperId]);

  const voiceActive = voice?.active ?? false;
  const running = state.status === "running";
  useEffect(() => {
    if (!voiceActive && !running) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape") return;
      if (voice?.active) voice.cancel();
      else session.escape();
      e.preventDefault();
      e.stopImmediatePropagation();
    };
    // Capture on the window runs ahead of every other key handler of the page.
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [session, voiceActive, running, voice]);

  return { session, state, yolo: session.yolo, sendProgress: session.sendProgress };
}
