import { mountScreen } from "../lib/mount";
import { AuthScreen } from "./AuthScreen";

mountScreen(AuthScreen);
