import { useEffect, useLayoutEffect, useRef, useState } from "preact/hooks";
import { composeInstruction } from "./conversation";
import { applyMention, mentionAtCaret, mentionCandidates, type MentionMatch } from "./mentions";
import { MicIcon, PaperclipIcon } from "./icons";

export type VoicePhase = "idle" | "connecting" | "listening" | string;

export interface ComposerProps {
  inputText: string;
  onInputTextChange: (text: string) => void;
  onSend: (instruction: string) => void;
  voicePhase: VoicePhase;
  voiceTranscript: string;
  onToggleVoice: () => void;
  /** False while no voice capture is wired to this composer; the microphone is then disabled. */
  voiceAvailable?: boolean;
  disabled: boolean;
  isRunning: boolean;
  onUploadFiles: (files: File[]) => Promise<void>;
  mentionFiles: readonly { name: string }[];
}

const isMac = () => typeof navigator !== "undefined" && /Mac/i.test(navigator.platform || navigator.userAgent);

/** The instruction box at the foot of the thread panel. */
export function Composer(props: ComposerProps) {
  const { inputText, voicePhase, disabled } = props;
  const listening = voicePhase === "listening";
  const connecting = voicePhase === "connecting";
  const [attachments, setAttachments] = useState<File[]>([]);
  const [uploading, setUploading] = useState(false);
  const [dragOver, setDragOver] = useState(false);
  const [mention, setMention] = useState<MentionMatch | null>(null);
  const [highlight, setHighlight] = useState(0);
  const area = useRef<HTMLTextAreaElement>(null);
  const picker = useRef<HTMLInputElement>(null);
  const lastText = useRef(inputText);

  const candidates = mention ? mentionCandidates(props.mentionFiles, mention.query) : [];
  useEffect(() => {
    if (highlight >= candidates.length && highlight !== 0) setHighlight(0);
  }, [candidates.length, highlight]);

  // Grow with the content up to 100 px; keep the live transcript scrolled to its end.
  useLayoutEffect(() => {
    const el = area.current;
    if (!el) return;
    el.style.height = "auto";
    el.style.height = `${Math.min(el.scrollHeight, 100)}px`;
    if (listening) el.scrollTop = el.scrollHeight;
  }, [inputText, props.voiceTranscript, listening]);

  const readMention = (textChanged: boolean) => {
    const el = area.current;
    if (!el) return;
    setMention(mentionAtCaret(el.value, el.selectionStart ?? el.value.length));
    if (textChanged) setHighlight(0);
  };

  const pick = (name: string) => {
    const el = area.current;
    if (!el || !mention) return;
    const caret = el.selectionStart ?? el.value.length;
    const next = applyMention(el.value, caret, mention, name);
    props.onInputTextChange(next.text);
    lastText.current = next.text;
    setMention(null);
    requestAnimationFrame(() => {
      el.focus();
      el.setSelectionRange(next.caret, next.caret);
    });
  };

  const canSend = !listening && !connecting && !uploading && !disabled && (inputText.trim() !== "" || attachments.length > 0);

  const send = async () => {
    const text = inputText.trim();
    const files = attachments;
    const names = files.map((f) => f.name);
    if (!text && names.length === 0) return;
    if (files.length) {
      setUploading(true);
      try {
        await props.onUploadFiles(files);
      } finally {
        setUploading(false);
      }
      setAttachments([]);
    }
    props.onInputTextChange("");
    lastText.current = "";
    setMention(null);
    props.onSend(composeInstruction(text, names));
  };

  const onKeyDown = (e: KeyboardEvent) => {
    if (mention && candidates.length) {
      if (e.key === "ArrowDown") {
        e.preventDefault();
        setHighlight((h) => Math.min(candidates.length - 1, h + 1));
        return;
      }
      if (e.key === "ArrowUp") {
        e.preventDefault();
        setHighlight((h) => Math.max(0, h - 1));
        return;
      }
      if (e.key === "Enter" || e.key === "Tab") {
        e.preventDefault();
        pick(candidates[Math.min(highlight, candidates.length - 1)].name);
        return;
      }
    }
    if (mention && e.key === "Escape") {
      e.preventDefault();
      setMention(null);
      return;
    }
    if (e.key !== "Enter" || listening) return;
    if (e.shiftKey && !e.ctrlKey && !e.metaKey) return;
    e.preventDefault();
    if (canSend) void send();
  };

  const addFiles = (list: FileList | null | undefined) => {
    if (!list || list.length === 0) return;
    setAttachments((a) => [...a, ...Array.from(list)]);
  };

  const attachDisabled = listening || connecting || disabled;
  const placeholder = listening ? "Listening…" : props.isRunning ? "Agent is working…" : "Type or speak… (@ to mention files)";

  return (
    <div
      class={`qa-composer${dragOver ? " qa-composer-drop" : ""}`}
      onDragOver={(e) => {
        if (e.dataTransfer?.types.includes("Files")) {
          e.preventDefault();
          setDragOver(true);
        }
      }}
      onDragLeave={() => setDragOver(false)}
      onDrop={(e) => {
        if (!e.dataTransfer?.files.length) return;
        e.preventDefault();
        setDragOver(false);
        if (!attachDisabled) addFiles(e.dataTransfer.files);
      }}
    >
      {dragOver && <div class="qa-drop-hint">Drop files here to upload</div>}
      {attachments.length > 0 && (
        <div class="qa-attachments">
          {attachments.map((f, i) => (
            <span class="qa-attachment" key={`${f.name}-${i}`}>
              {f.name}
              <button type="button" class="qa-attachment-remove" title="Remove" onClick={() => setAttachments((a) => a.filter((_, j) => j !== i))}>
                ×
              </button>
            </span>
          ))}
        </div>
      )}
      {mention && (
        <div class="qa-mentions" role="listbox">
          <div class="qa-mentions-head">
            <span>Project files</span>
            <span class="qa-muted">{mention.query ? `@${mention.query}` : "type to filter"}</span>
          </div>
          {candidates.map((f, i) => (
            <div
              class={`qa-mention${i === highlight ? " qa-mention-active" : ""}`}
              role="option"
              aria-selected={i === highlight}
              key={f.name}
              onMouseEnter={() => setHighlight(i)}
              onMouseDown={(e) => {
                e.preventDefault();
                pick(f.name);
              }}
            >
              {f.name}
            </div>
          ))}
        </div>
      )}
      <div class="qa-composer-row">
        <button
          type="button"
          class={`qa-mic${listening ? " qa-mic-on" : ""}`}
          title={listening ? "Stop recording" : connecting ? "Connecting…" : "Voice input"}
          disabled={disabled || props.voiceAvailable === false}
          onClick={props.onToggleVoice}
        >
          {connecting ? <span class="qa-spinner" /> : listening ? <span class="qa-stop-square" /> : <MicIcon />}
        </button>
        <textarea
          ref={area}
          class={`qa-input${listening ? " qa-input-listening" : ""}`}
          rows={1}
          value={listening ? props.voiceTranscript : inputText}
          readOnly={listening || connecting || disabled}
          disabled={disabled}
          placeholder={placeholder}
          onInput={(e) => {
            if (listening) return;
            const value = (e.target as HTMLTextAreaElement).value;
            lastText.current = value;
            props.onInputTextChange(value);
            readMention(true);
          }}
          onKeyDown={onKeyDown}
          onKeyUp={(e) => {
            if (["ArrowDown", "ArrowUp", "Enter", "Tab", "Escape"].includes(e.key) && mention) return;
            const el = e.target as HTMLTextAreaElement;
            const changed = el.value !== lastText.current;
            lastText.current = el.value;
            readMention(changed);
          }}
          onBlur={() => setMention(null)}
        />
        <button type="button" class="qa-attach" title="Attach files" disabled={attachDisabled} onClick={() => picker.current?.click()}>
          <PaperclipIcon />
        </button>
        <input
          ref={picker}
          type="file"
          multiple
          hidden
          onChange={(e) => {
            const input = e.target as HTMLInputElement;
            addFiles(input.files);
            input.value = "";
          }}
        />
        <button type="button" class="qa-send" title={isMac() ? "Send (⌘+Enter)" : "Send (Enter)"} disabled={!canSend} onClick={() => void send()}>
          ➤
        </button>
      </div>
    </div>
  );
}
