/** Shapes of the agent event stream and of the run state the editor draws from it. */

/** One event of a run stream; every type carries its own payload fields beside these. */
export interface AgentEvent {
  type: string;
  id?: string;
  runId?: string;
  turnId?: string;
  [field: string]: unknown;
}

export type RunStatus = "idle" | "running" | "complete" | "error" | "cancelled";

export interface ToolCallRecord {
  callId: string;
  toolName: string;
  input: unknown;
  status: "preparing" | "running" | "success" | "error";
  startedAt: number;
  summary?: string;
  completedAt?: number;
  durationMs?: number;
}

export interface HistoryTurn {
  role: "user" | "assistant";
  content: string;
  at: string;
  runId?: string;
}

export interface TodoItem {
  id: string;
  content: string;
  status: string;
}

export interface TodoSnapshot {
  at: string;
  todos: TodoItem[];
  runId?: string;
}

export interface ConfirmOption {
  id: string;
  label: string;
  style?: "danger" | "primary";
}

export interface PendingConfirm {
  confirmId: string;
  message: string;
  danger: boolean;
  options: ConfirmOption[];
  multiSelect?: true;
}

export interface RunStep {
  id: string;
  name: string;
  startedAt: number;
  message?: string;
  progress?: unknown;
}

export interface CompletedStep {
  id: string;
  name: string;
  startedAt: number;
  completedAt: number;
  result: unknown;
}

export interface Usage {
  promptTokens: number;
  completionTokens: number;
  totalTokens: number;
}

export interface MemoryUpdate {
  at: string;
}

export interface AgentRunState {
  runId: string | null;
  status: RunStatus;
  instruction: string;
  runStartedAt: number | null;
  currentStep: RunStep | null;
  completedSteps: CompletedStep[];
  tools: ToolCallRecord[];
  focusedSectionId: string | null;
  focusedBlockId: string | null;
  focusedCitationRefId: string | null;
  focusPulse: number;
  pendingConfirm: PendingConfirm | null;
  thinking: string | null;
  heartbeat: { turn: number; elapsedMs: number } | null;
  reflecting: boolean;
  reflectReason: string | null;
  summary: string | null;
  error: string | null;
  usage: Usage | null;
  source: string | null;
  observing: boolean;
  history: HistoryTurn[];
  todoSnapshots: TodoSnapshot[];
  projectMemoryLength: number;
  sessionMemoryLength: number;
  lastMemoryUpdate: { project: MemoryUpdate | null; session: MemoryUpdate | null };
}

/** The paper and the user's focus, sent with every run request. */
export interface AgentContext {
  paperId: string;
  paperTitle: string;
  paperType?: string;
  researchField?: string;
  targetVenue?: string;
  citationFormat?: string;
  language?: string;
  activeChunkId?: string;
  selectedChunkId?: string;
  selectedText?: string;
}

export interface RefFetchEvent {
  type: "ref_fetch.start" | "ref_fetch.done" | "ref_fetch.failed";
  refId: string;
  refTitle?: string;
  source?: string;
  tldrPreview?: string;
  keyClaimCount?: number;
  error?: string;
  id: string;
  runId: "";
  timestamp: string;
}

/** The editor's callbacks through which agent events change the open paper. */
export interface DocumentChangeHandlers {
  onSectionAdd?(section: {
    id: string;
    num: string;
    title: string;
    content?: string;
    parentId?: string;
    level?: number;
    afterSectionId?: string;
  }): void;
  onSectionEdit?(sectionId: string, newContent?: string, newTitle?: string, updatedAt?: string): void;
  onSectionRemove?(sectionId: string): void;
  onReferenceAdd?(reference: Record<string, unknown>): void;
  onReferenceRenumber?(assignments: { id: string; num: number }[]): void;
  onFigureInsert?(figure: { id: string; caption: string; afterSectionId: string }): void;
  onBlockInsert?(block: Record<string, unknown>): void;
  onBlockEdit?(blockId: string, caption: string | undefined, data: unknown, updatedAt: string | undefined): void;
  onBlockRemove?(blockId: string): void;
  onFileChanged?(change: unknown, path: unknown): void;
  onPaperMetadata?(fields: Record<string, unknown>, setupComplete: unknown): void;
  onRefFetchStart?(refId: string, refTitle: string): void;
  onRefFetchDone?(refId: string, source: string, tldrPreview: string, keyClaimCount: number): void;
  onRefFetchFailed?(refId: string, error: string): void;
}
