import { mountScreen } from "../lib/mount";
import { DashboardScreen } from "./DashboardScreen";

mountScreen(DashboardScreen);
