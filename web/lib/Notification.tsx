import { createContext } from "preact";
import { useCallback, useContext, useEffect, useRef, useState } from "preact/hooks";
import type { ComponentChildren } from "preact";
import "./shared.css";

/** How long a notification stays on screen. */
export const NOTIFICATION_LIFETIME_MS = 4000;

/** One transient message: a title and an optional second line. */
export interface NotificationMessage {
  title: string;
  body?: string;
}

/** Shows a message in the screen's one notification slot, replacing the one on screen. */
export type Notify = (title: string, body?: string) => void;

/** The small card at the top right that shows the current message. */
export function Notification({ message }: { message: NotificationMessage | null }) {
  if (!message) return null;
  return (
    <div class="q-notification" role="status" aria-live="polite">
      <div class="q-notification-title">{message.title}</div>
      {message.body ? <div class="q-notification-body">{message.body}</div> : null}
    </div>
  );
}

/** State of one notification slot: the message on screen and the function that shows one. */
export function useNotificationSlot(): { message: NotificationMessage | null; notify: Notify } {
  const [message, setMessage] = useState<NotificationMessage | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(
    () => () => {
      if (timer.current) clearTimeout(timer.current);
    },
    [],
  );
  const notify = useCallback<Notify>((title, body) => {
    if (timer.current) clearTimeout(timer.current);
    setMessage(body === undefined ? { title } : { title, body });
    // Each message gets its own full lifetime; a replaced message's timer is cancelled above.
    timer.current = setTimeout(() => {
      timer.current = null;
      setMessage(null);
    }, NOTIFICATION_LIFETIME_MS);
  }, []);
  return { message, notify };
}

const NotifyContext = createContext<Notify | null>(null);

/** Gives the screen below it one notification slot and renders it. */
export function NotificationProvider({ children }: { children?: ComponentChildren }) {
  const { message, notify } = useNotificationSlot();
  return (
    <NotifyContext.Provider value={notify}>
      {children}
      <Notification message={message} />
    </NotifyContext.Provider>
  );
}

/** The screen's notification function; throws outside a `NotificationProvider`. */
export function useNotify(): Notify {
  const notify = useContext(NotifyContext);
  if (!notify) throw new Error("useNotify: no NotificationProvider above this component (mountScreen adds one)");
  return notify;
}
