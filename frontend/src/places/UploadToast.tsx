// The toast of a copy to an SSH host, and of every other "remote-upload".
import { Plug } from "lucide-react";
import { TaskCard } from "../shell/TaskCard";
import { useStore } from "../store";
import { uploadLook, uploadProgress } from "./upload";

export function UploadToast() {
  const progress = useStore(uploadProgress);
  if (!progress) return null;
  const look = uploadLook(progress);
  return <TaskCard icon={Plug} title={look.title} detail={look.detail} percent={look.percent} showPercent={look.showPercent}
    className={`task-toast upload-toast${look.full ? " full" : ""}`} />;
}
