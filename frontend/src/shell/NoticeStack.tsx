// The bottom-right stack: job cards, the creation, upload and import toasts,
// the update banner, then the success notice, then the error.
import { AlertCircle, Archive, Check, Download, Package, RefreshCw } from "lucide-react";
import { ImportToast } from "../create/ImportSheet";
import { CreateToast } from "../create/CreateToast";
import { UploadToast } from "../create/UploadToast";
import { translateBackendText } from "../i18n/runtime";
import { byteSize } from "../servers/status";
import { UpdateBanner } from "../settings/UpdateBanner";
import { windowMode } from "../bridge";
import { useStore } from "../store";
import { jobs, type Job } from "./jobs";
import { dismissError, dismissNotice, notices } from "./notices";
import { TaskCard } from "./TaskCard";

const ICONS = { import: Download, refresh: RefreshCw, package: Package, archive: Archive };

function JobCard({ job }: { job: Job }) {
  const known = job.total !== undefined && job.total !== null;
  const percent = known && job.total ? Math.min(100, Math.round(((job.sent ?? 0) / job.total) * 100)) : null;
  const sizes = known ? `${job.detail ? " · " : ""}${byteSize(job.sent)} / ${byteSize(job.total)}` : "";
  return <TaskCard icon={ICONS[job.icon]} title={job.title} detail={job.detail + sizes} percent={percent} showPercent />;
}

export function NoticeStack() {
  const list = useStore(jobs);
  const n = useStore(notices);
  return (
    <div className="notice-stack">
      {list.map((job) => (
        <JobCard key={job.id} job={job} />
      ))}
      <CreateToast />
      <UploadToast />
      <ImportToast />
      {/* the updater belongs to the window */}
      {windowMode && <UpdateBanner />}
      {n.text && (
        <button type="button" key={n.serial} className={`notice${n.leaving ? " leaving" : ""}`} onClick={dismissNotice} role="status" aria-label={translateBackendText(n.text)}>
          {n.pending ? <RefreshCw size={16} className="spin" aria-hidden="true" /> : <Check size={16} aria-hidden="true" />}
          <span>{translateBackendText(n.text)}</span>
        </button>
      )}
      {n.error && (
        <button type="button" key={`e${n.errorSerial}`} className={`notice error${n.errorLeaving ? " leaving" : ""}`} onClick={dismissError} role="alert" aria-label={translateBackendText(n.error)}>
          <AlertCircle size={16} aria-hidden="true" />
          <span>{translateBackendText(n.error)}</span>
        </button>
      )}
    </div>
  );
}
