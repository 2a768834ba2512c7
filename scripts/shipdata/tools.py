"""Small helpers shared by the generators."""

import subprocess


def probe_length_ms(path):
    """The media file's length as its container gives it, in ms."""
    r = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format=duration",
                        "-of", "default=noprint_wrappers=1:nokey=1", path],
                       capture_output=True, text=True, check=True)
    return int(float(r.stdout.strip()) * 1000)
