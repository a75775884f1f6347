#pragma once
// Start-up work on the servers' folders: unfinished restores undone before
// the first answer, and, on a thread of its own, the working folders older
// versions kept inside each server folder moved to their current places and
// old backups pruned.
namespace ov {

class App;

// Every local server's unfinished restore rolled back (backups/restore.hpp).
// Blocking; setup_app runs it first.
void recover_unfinished_restores();

// What killed writers left behind, the migration, then the pruning of every
// server's backups folder by keepBackupDays. Reports nothing: every failure
// is skipped.
void startup_housekeeping();

// Removes the temporary files of store writes ("<store>.tmp-<pid>-<n>") in
// every folder of the data folder that holds stores (a trash and the add-ons
// waiting only those of their own index: their items keep any name), and the ".making" files
// of backups in every server's backups folder, each only when no writer holds
// it any more (a writer holds its file until it is renamed into place), and
// the kept cores no upgrade lists that hold what the server's core holds.
void remove_leftover_temporaries();

// For each noted server, once: moves ".ostrivelkane-backups" of its folder
// into its backups folder (backups_dir, under backupRoot too), and
// ".ostrivelkane-restore", "-pending" and "-trash" into server-data/<id>;
// with backupRoot set, the archives of `<root>/<folder name>` into
// `<root>/<folder name>-<id>` when one server alone has that folder name.
// Nothing is overwritten: a name taken in the target leaves the old item
// where it was, and there it stays. A server registered since is never
// looked at: what its folder holds under those names is no work of the app's.
void migrate_instance_folders();

// startup_housekeeping once, on one of the app's server threads, so that
// shutdown waits for it instead of ending the process under it.
void start_housekeeping(App& app);

}  // namespace ov
