import { render, type ComponentType } from "preact";
import { TitleBarDragRegion } from "./TitleBarDragRegion";
import { NotificationProvider } from "./Notification";
import { ModalProvider } from "./useModal";
import "./fonts.css";
import "./theme.css";

/**
 * Renders a screen into the document inside the page frame every screen shares: the title-bar
 * drag strip, the screen's notification slot and its dialog service.
 */
export function mountScreen(Screen: ComponentType) {
  const root = document.getElementById("app");
  if (!root) throw new Error("mountScreen: the document has no #app element");
  render(
    <NotificationProvider>
      <ModalProvider>
        <TitleBarDragRegion />
        <Screen />
      </ModalProvider>
    </NotificationProvider>,
    root,
  );
}
