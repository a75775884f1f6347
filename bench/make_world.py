# A 1 GB world for the benchmarks: 240 region files of 4 MiB (random sectors
# among sectors of repeated block text, as chunk data reads), N small data
# files, level.dat.  python3 make_world.py WORLD_FOLDER N
import os, random, sys

world, small = sys.argv[1], int(sys.argv[2])
os.makedirs(f"{world}/region", exist_ok=True)
os.makedirs(f"{world}/data", exist_ok=True)
rng = random.Random(7)
text = b"".join(b"minecraft:stone x=%d y=64;" % rng.randrange(64) for _ in range(200))
for i in range(240):
    with open(f"{world}/region/r.{i // 16}.{i % 16}.mca", "wb") as f:
        for _ in range(1024):
            f.write(os.urandom(4096) if rng.random() < 0.5 else (text * 2)[:4096])
for i in range(small):
    with open(f"{world}/data/map_{i}.dat", "wb") as f:
        f.write(os.urandom(512) + text[: 256 * (1 + i % 8)])
with open(f"{world}/level.dat", "wb") as f:
    f.write(text)
