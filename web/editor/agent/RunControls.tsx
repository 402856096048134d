import type { AgentRunState } from "./types";

/** The voice bar's run buttons while a run is running on an open paper. */
export function RunButtons(props: { state: AgentRunState; paperOpen: boolean; onStopObserving: () => void; onCancel: () => void }) {
  const { state } = props;
  if (state.status !== "running" || !props.paperOpen) return null;
  if (state.observing) {
    return (
      <span class="qa-run-buttons">
        <button type="button" class="qa-btn qa-btn-neutral" title="Stop watching this run" onClick={props.onStopObserving}>
          Stop watching
        </button>
        <button type="button" class="qa-btn qa-btn-danger" title="Cancel the remote run and take over" onClick={props.onCancel}>
          Take over
        </button>
      </span>
    );
  }
  return (
    <span class="qa-run-buttons">
      <button type="button" class="qa-btn qa-btn-stop" title="Stop the current task (Esc)" onClick={props.onCancel}>
        Stop
      </button>
    </span>
  );
}

/** The thin progress bar along the top edge of the paper while an instruction is sent. */
export function SendProgressBar({ progress }: { progress: number }) {
  if (progress <= 0) return null;
  return <div class="qa-send-progress" style={{ width: `${progress}%` }} data-progress={progress} />;
}
