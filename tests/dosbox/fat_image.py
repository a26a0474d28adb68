"""Edits of a FAT12 or FAT16 image (as mformat makes them, without a
partition table) that mtools will not make: a file's cluster chain ended
before its size says, a directory entry's first byte changed."""


class Fat:
    def __init__(self, image):
        self.path = image
        with open(image, "rb") as f:
            self.data = bytearray(f.read())
        d = self.data
        self.sector = int.from_bytes(d[11:13], "little")
        self.per_cluster = d[13]
        reserved = int.from_bytes(d[14:16], "little")
        self.fats = d[16]
        roots = int.from_bytes(d[17:19], "little")
        self.per_fat = int.from_bytes(d[22:24], "little")
        total = int.from_bytes(d[19:21], "little") or int.from_bytes(d[32:36], "little")
        self.fat_start = reserved * self.sector
        self.root = (reserved + self.fats * self.per_fat) * self.sector
        self.data_start = self.root + roots * 32
        clusters = (total * self.sector - self.data_start) // (self.per_cluster * self.sector)
        self.fat12 = clusters < 4085

    def save(self):
        with open(self.path, "wb") as f:
            f.write(self.data)

    def entry(self, cluster):
        fat = self.fat_start
        if self.fat12:
            at = fat + cluster * 3 // 2
            word = int.from_bytes(self.data[at:at + 2], "little")
            return word >> 4 if cluster & 1 else word & 0xFFF
        at = fat + cluster * 2
        return int.from_bytes(self.data[at:at + 2], "little")

    def set_entry(self, cluster, value):
        for copy in range(self.fats):
            fat = self.fat_start + copy * self.per_fat * self.sector
            if self.fat12:
                at = fat + cluster * 3 // 2
                word = int.from_bytes(self.data[at:at + 2], "little")
                word = (word & 0x000F) | value << 4 if cluster & 1 else (word & 0xF000) | value
                self.data[at:at + 2] = word.to_bytes(2, "little")
            else:
                at = fat + cluster * 2
                self.data[at:at + 2] = value.to_bytes(2, "little")

    def end_mark(self):
        return 0xFFF if self.fat12 else 0xFFFF

    def chain(self, first):
        clusters = [first]
        while True:
            nxt = self.entry(clusters[-1])
            if nxt < 2 or nxt >= (0xFF8 if self.fat12 else 0xFFF8):
                return clusters
            clusters.append(nxt)

    def cluster_bytes(self):
        return self.per_cluster * self.sector

    def directory_entries(self, first_cluster):
        """Offsets of the 32-byte entries of a directory (0: the root)."""
        if first_cluster == 0:
            return range(self.root, self.data_start, 32)
        offsets = []
        for cluster in self.chain(first_cluster):
            start = self.data_start + (cluster - 2) * self.cluster_bytes()
            offsets += range(start, start + self.cluster_bytes(), 32)
        return offsets

    def find(self, path):
        """The offset of the directory entry of an upper-case 8.3 path
        ("S01/FLIGHT/DEMO.EXE")."""
        directory, entry = 0, None
        for part in path.split("/"):
            base, _, ext = part.partition(".")
            name = (base.ljust(8) + ext.ljust(3)).encode("latin-1")
            entry = next((e for e in self.directory_entries(directory)
                          if self.data[e:e + 11] == name), None)
            if entry is None:
                raise RuntimeError("no %s on %s" % (path, self.path))
            directory = int.from_bytes(self.data[entry + 26:entry + 28], "little")
        return entry


def cut_chain(image, path, keep_bytes):
    """Ends the chain of the file at path after the clusters that hold its
    first keep_bytes; its size stays, and the clusters after stay marked
    used (lost clusters). Returns the undo."""
    fat = Fat(image)
    entry = fat.find(path)
    chain = fat.chain(int.from_bytes(fat.data[entry + 26:entry + 28], "little"))
    keep = -(-keep_bytes // fat.cluster_bytes())
    if len(chain) <= keep:
        raise RuntimeError("%s has only %d clusters" % (path, len(chain)))
    last, was = chain[keep - 1], fat.entry(chain[keep - 1])
    fat.set_entry(last, fat.end_mark())
    fat.save()

    def undo():
        again = Fat(image)
        again.set_entry(last, was)
        again.save()
    return undo


def set_first_byte(image, path, byte):
    """Puts byte as the first byte of the entry's name (05h: the stand-in
    for a name that begins with E5h, which marks a free entry). Returns
    the undo."""
    fat = Fat(image)
    entry = fat.find(path)
    was = fat.data[entry]
    fat.data[entry] = byte
    fat.save()

    def undo():
        again = Fat(image)
        again.data[entry] = was
        again.save()
    return undo
