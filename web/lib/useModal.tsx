import { createContext } from "preact";
import { useCallback, useContext, useEffect, useMemo, useRef, useState } from "preact/hooks";
import type { ComponentChildren } from "preact";
import "./shared.css";

/** Tones choose the dialog's icon and colour. */
export type ModalTone = "info" | "success" | "warning" | "danger";

/** A one-button message dialog. */
export interface AlertOptions {
  title?: string;
  message: string;
  tone?: ModalTone;
  buttonLabel?: string;
}

/** A yes-or-no dialog. */
export interface ConfirmOptions {
  title?: string;
  message: string;
  tone?: ModalTone;
  confirmLabel?: string;
  cancelLabel?: string;
  danger?: boolean;
}

/** The dialog service of a screen. */
export interface ModalService {
  /** Shows a message; completes when dismissed. Pass a message, an options record, or title and message. */
  alert(messageOrOptions: string | AlertOptions, message?: string, tone?: ModalTone, buttonLabel?: string): Promise<void>;
  /** Asks a question; yields true for yes. Pass a message, an options record, or the parts in order. */
  confirm(
    messageOrOptions: string | ConfirmOptions,
    message?: string,
    tone?: ModalTone,
    confirmLabel?: string,
    cancelLabel?: string,
    danger?: boolean,
  ): Promise<boolean>;
}

/** The dialog as shown: its texts and how it answers. */
export interface DialogView {
  kind: "alert" | "confirm";
  title?: string;
  message: string;
  tone: ModalTone;
  confirmLabel: string;
  cancelLabel?: string;
  answer: (yes: boolean) => void;
}

/** Normalises `alert`'s arguments into the dialog's texts. */
export function alertView(
  first: string | AlertOptions,
  message?: string,
  tone?: ModalTone,
  buttonLabel?: string,
): Omit<DialogView, "answer"> {
  const options: AlertOptions =
    typeof first === "string"
      ? message === undefined
        ? { message: first }
        : { title: first, message, tone, buttonLabel }
      : first;
  return {
    kind: "alert",
    title: options.title,
    message: options.message,
    tone: options.tone ?? "info",
    confirmLabel: options.buttonLabel ?? "Got it",
  };
}

/** Normalises `confirm`'s arguments into the dialog's texts. */
export function confirmView(
  first: string | ConfirmOptions,
  message?: string,
  tone?: ModalTone,
  confirmLabel?: string,
  cancelLabel?: string,
  danger?: boolean,
): Omit<DialogView, "answer"> {
  const options: ConfirmOptions =
    typeof first === "string"
      ? message === undefined
        ? { message: first }
        : { title: first, message, tone, confirmLabel, cancelLabel, danger }
      : first;
  return {
    kind: "confirm",
    title: options.title,
    message: options.message,
    tone: options.danger ? "danger" : (options.tone ?? "info"),
    confirmLabel: options.confirmLabel ?? (options.danger ? "Delete" : "Confirm"),
    cancelLabel: options.cancelLabel ?? "Cancel",
  };
}

const ICONS: Record<ModalTone, string> = { info: "i", success: "✓", warning: "!", danger: "!" };

/** The dialog itself, over a dimmed backdrop. */
export function ModalDialog({ dialog }: { dialog: DialogView }) {
  const confirmButton = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    confirmButton.current?.focus();
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Enter") {
        event.preventDefault();
        dialog.answer(true);
      } else if (event.key === "Escape") {
        event.preventDefault();
        dialog.answer(false);
      }
    };
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, [dialog]);
  return (
    <div
      class="q-modal-backdrop"
      onClick={(event) => {
        if (event.target === event.currentTarget) dialog.answer(false);
      }}
    >
      <div class={`q-modal q-tone-${dialog.tone}`} role="dialog" aria-modal="true" aria-label={dialog.title ?? dialog.message}>
        <div class="q-modal-icon" aria-hidden="true">
          {ICONS[dialog.tone]}
        </div>
        {dialog.title ? <h2 class="q-modal-title">{dialog.title}</h2> : null}
        <p class="q-modal-message">{dialog.message}</p>
        <div class="q-modal-actions">
          {dialog.kind === "confirm" ? (
            <button type="button" class="q-button q-button-ghost" onClick={() => dialog.answer(false)}>
              {dialog.cancelLabel}
            </button>
          ) : null}
          <button
            type="button"
            ref={confirmButton}
            class={`q-button ${dialog.tone === "danger" ? "q-button-danger" : "q-button-primary"}`}
            onClick={() => dialog.answer(true)}
          >
            {dialog.confirmLabel}
          </button>
        </div>
      </div>
    </div>
  );
}

/** State of one dialog slot: the dialog on screen and the service that opens dialogs. */
export function useModalSlot(): { dialog: DialogView | null; service: ModalService } {
  const [dialog, setDialog] = useState<DialogView | null>(null);
  const current = useRef<DialogView | null>(null);

  const open = useCallback((view: Omit<DialogView, "answer">, settle: (yes: boolean) => void) => {
    // One dialog at a time: a new one dismisses the one on screen (an alert completes, a confirm says no).
    current.current?.answer(false);
    const shown: DialogView = {
      ...view,
      answer: (yes) => {
        if (current.current !== shown) return;
        current.current = null;
        setDialog(null);
        settle(yes);
      },
    };
    current.current = shown;
    setDialog(shown);
  }, []);

  const service = useMemo<ModalService>(
    () => ({
      alert: (first, message, tone, buttonLabel) =>
        new Promise<void>((resolve) => open(alertView(first, message, tone, buttonLabel), () => resolve())),
      confirm: (first, message, tone, confirmLabel, cancelLabel, danger) =>
        new Promise<boolean>((resolve) =>
          open(confirmView(first, message, tone, confirmLabel, cancelLabel, danger), resolve),
        ),
    }),
    [open],
  );
  useEffect(() => () => current.current?.answer(false), []);
  return { dialog, service };
}

const ModalContext = createContext<ModalService | null>(null);

/** Gives the screen below it the dialog service and renders the open dialog. */
export function ModalProvider({ children }: { children?: ComponentChildren }) {
  const { dialog, service } = useModalSlot();
  return (
    <ModalContext.Provider value={service}>
      {children}
      {dialog ? <ModalDialog dialog={dialog} /> : null}
    </ModalContext.Provider>
  );
}

/** The screen's dialog service; throws outside a `ModalProvider`. */
export function useModal(): ModalService {
  const service = useContext(ModalContext);
  if (!service) throw new Error("useModal: no ModalProvider above this component (mountScreen adds one)");
  return service;
}
