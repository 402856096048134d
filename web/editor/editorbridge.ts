// What the agent run controller and its panels reach of the editor.
import type { AgentContext, ChunkSelection } from "./agentcontext";
import type { DocumentChangeHandlers } from "./agent/types";
import type { EditorServices, RunView } from "./services";

/** The editor's side of the agent wiring; one stable object per screen whose getters read the current state. */
export interface EditorBridge {
  services: EditorServices;
  handlers: Required<DocumentChangeHandlers>;
  /** The agent context built from the screen's state at this moment. */
  agentContext: () => AgentContext;
  /** Lookup from chunk id to its number and heading. */
  chunksById: () => Map<string, { num: string; heading: string }>;
  /** Tells the paper view the run's status, whether it is only watched and where it was started. */
  setRun: (run: RunView) => void;
  /** Turns follow mode on or off (a run start turns it on by itself). */
  setFollowMode: (on: boolean) => void;
  /** The chunks the agent's running tools work on. */
  setWorkingChunks: (ids: ReadonlySet<string>) => void;
  /** Sets the width the thread panel takes on the right, in px. */
  setThreadWidth: (width: number) => void;
  /** Current text selection inside one chunk, if any. */
  selection: () => ChunkSelection | null;
  /** Opens a listed project file as a click on its row does; nothing when no listed file has that name. */
  openProjectFile: (name: string) => void;
}
