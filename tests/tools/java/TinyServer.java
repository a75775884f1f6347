// A tiny real Minecraft-like server for the launch test under a real JDK: it
// prints the vanilla start lines and the Done line, obeys "stop" and "list",
// and writes what it was started with to tiny-server-launch.txt in its
// working folder (JVM arguments, program arguments, working folder, max heap).
import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStreamReader;
import java.io.PrintWriter;
import java.lang.management.ManagementFactory;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.time.LocalTime;
import java.time.format.DateTimeFormatter;
import java.util.ArrayList;
import java.util.List;

public final class TinyServer {
    private static final DateTimeFormatter TIME = DateTimeFormatter.ofPattern("HH:mm:ss");
    private static PrintWriter log;

    private static synchronized void info(String text) {
        String line = "[" + LocalTime.now().format(TIME) + "] [Server thread/INFO]: " + text;
        System.out.println(line);
        System.out.flush();
        if (log != null) {
            log.println(line);
            log.flush();
        }
    }

    public static void main(String[] args) throws IOException {
        long started = System.nanoTime();
        Path folder = Path.of("").toAbsolutePath();
        List<String> launch = new ArrayList<>();
        for (String a : ManagementFactory.getRuntimeMXBean().getInputArguments()) launch.add("jvm " + a);
        for (String a : args) launch.add("arg " + a);
        launch.add("dir " + folder);
        launch.add("command " + System.getProperty("sun.java.command"));
        launch.add("maxMemoryMib " + Runtime.getRuntime().maxMemory() / (1024 * 1024));
        Files.write(folder.resolve("tiny-server-launch.txt"), launch, StandardCharsets.UTF_8);

        Files.createDirectories(folder.resolve("logs"));
        log = new PrintWriter(Files.newBufferedWriter(folder.resolve("logs/latest.log"), StandardCharsets.UTF_8));

        info("Starting minecraft server version 1.21.1");
        info("Loading properties");
        info("Default game type: SURVIVAL");
        info("Preparing level \"world\"");
        double secs = (System.nanoTime() - started) / 1e9;
        info(String.format(java.util.Locale.ROOT, "Done (%.3fs)! For help, type \"help\"", secs));

        BufferedReader console = new BufferedReader(new InputStreamReader(System.in, StandardCharsets.UTF_8));
        String line;
        while ((line = console.readLine()) != null) {
            String command = line.trim();
            if (command.equals("stop")) {
                info("Stopping the server");
                info("Stopping server");
                info("Saving worlds");
                log.close();
                System.exit(0);
            } else if (command.equals("list")) {
                info("There are 0 of a max of 20 players online: ");
            } else if (!command.isEmpty()) {
                info("Unknown or incomplete command, see below for error");
            }
        }
        // The console closed: keep running as a real server does, until killed.
        while (true) {
            try {
                Thread.sleep(60_000);
            } catch (InterruptedException e) {
                return;
            }
        }
    }
}
