import { mountScreen } from "../../lib/mount";
import { DownloadPage } from "./DownloadPage";

mountScreen(() => <DownloadPage />);
