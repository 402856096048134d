import { render, type ComponentType } from "preact";
import { TitleBarDragRegion } from "./TitleBarDragRegion";
import { hostAvailable } from "./host";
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
  // In the desktop window the system's window buttons sit over the page's top-left corner;
  // fixed headers keep their content clear of them through --window-buttons-inset.
  if (hostAvailable()) document.documentElement.classList.add("in-host");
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
