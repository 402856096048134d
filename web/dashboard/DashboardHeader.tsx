import { useEffect, useRef, useState } from "preact/hooks";
import { Logo } from "../lib/Logo";
import type { UserRecord } from "../lib/records";
import { avatarLetter } from "./account";

interface HeaderProps {
  user: UserRecord | null;
  search: string;
  onSearch: (text: string) => void;
  onSettings: () => void;
  onLogOut: () => void;
}

/** The fixed header: mark and name, the title search, and the avatar with the account menu. */
export function DashboardHeader({ user, search, onSearch, onSettings, onLogOut }: HeaderProps) {
  const [menuOpen, setMenuOpen] = useState(false);
  const menuRef = useRef<HTMLDivElement>(null);
  const buttonRef = useRef<HTMLButtonElement>(null);

  useEffect(() => {
    if (!menuOpen) return;
    const onPress = (event: MouseEvent) => {
      const target = event.target as Node | null;
      if (target && (menuRef.current?.contains(target) || buttonRef.current?.contains(target))) return;
      setMenuOpen(false);
    };
    document.addEventListener("mousedown", onPress);
    return () => document.removeEventListener("mousedown", onPress);
  }, [menuOpen]);

  return (
    <header class="dash-header">
      <div class="dash-brand">
        <Logo size={28} />
        <span class="dash-brand-name">Quorix</span>
      </div>
      <div class="dash-search">
        <input
          type="search"
          placeholder="Search papers..."
          aria-label="Search papers"
          value={search}
          onInput={(event) => onSearch((event.currentTarget as HTMLInputElement).value)}
        />
        {search !== "" ? (
          <button type="button" class="dash-search-clear" aria-label="Clear search" onClick={() => onSearch("")}>
            X
          </button>
        ) : null}
      </div>
      <div class="dash-account">
        <button
          ref={buttonRef}
          type="button"
          class="dash-avatar"
          aria-label="Account menu"
          aria-expanded={menuOpen}
          onClick={() => setMenuOpen((open) => !open)}
        >
          {avatarLetter(user?.name)}
        </button>
        {menuOpen ? (
          <div ref={menuRef} class="dash-menu" role="menu">
            <div class="dash-menu-name">{user?.name ? user.name : "User"}</div>
            <div class="dash-menu-email">{user?.email ?? ""}</div>
            <button
              type="button"
              role="menuitem"
              onClick={() => {
                onSettings();
                setMenuOpen(false);
              }}
            >
              Settings
            </button>
            <button type="button" role="menuitem" class="dash-menu-logout" onClick={onLogOut}>
              Log Out
            </button>
          </div>
        ) : null}
      </div>
    </header>
  );
}
