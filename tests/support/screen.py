"""What a window draws, read from the X server: a screenshot of it, a picture looked for in it,
and the words of a caption read from it by OCR (tesseract), for checks that judge what a user
sees rather than what the program says it shows."""

import os
import subprocess
import tempfile


class Image:
    """Pixels as 8-bit RGB triples, row by row."""

    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb

    def pixel(self, x, y):
        offset = 3 * (y * self.width + x)
        return self.rgb[offset:offset + 3]

    def row(self, x, y, width):
        offset = 3 * (y * self.width + x)
        return self.rgb[offset:offset + 3 * width]

    def crop(self, x, y, width, height):
        rows = b"".join(self.row(x, y + dy, width) for dy in range(height))
        return Image(width, height, rows)

    def write_png(self, path, scale=1):
        subprocess.run(["convert", "-size", f"{self.width}x{self.height}", "-depth", "8",
                        "rgb:-", "-filter", "Catrom", "-resize", f"{scale * 100}%", path],
                       input=self.rgb, check=True)


def read_image(path):
    """Any image file ImageMagick reads; the first frame of a GIF."""
    size = subprocess.run(["identify", "-format", "%w %h\n", path], capture_output=True,
                          text=True, check=True).stdout.split("\n")[0]
    width, height = (int(v) for v in size.split())
    rgb = subprocess.run(["convert", f"{path}[0]", "-depth", "8", "rgb:-"],
                         capture_output=True, check=True).stdout
    return Image(width, height, rgb)


def screenshot(window_id):
    """What the X window shows now."""
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "window.png")
        subprocess.run(["import", "-window", str(window_id), path], check=True,
                       capture_output=True)
        return read_image(path)


def contains_image(image, box, picture):
    """Whether the picture shows, pixel for pixel, somewhere inside box (x, y, width, height)."""
    x0, y0, width, height = box
    for y in range(y0, y0 + height - picture.height + 1):
        for x in range(x0, x0 + width - picture.width + 1):
            if all(image.row(x, y + dy, picture.width) == picture.row(0, dy, picture.width)
                   for dy in range(picture.height)):
                return True
    return False


def _ocr(image, page_mode):
    """What tesseract reads in the image: in grey, enlarged four times and with a white margin,
    so that a small dialog font reads reliably (in colour, or without the margin, tesseract
    reads Tahoma's "t" as "l" and "in" as "In")."""
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "text.png")
        subprocess.run(["convert", "-size", f"{image.width}x{image.height}", "-depth", "8",
                        "rgb:-", "-colorspace", "Gray", "-filter", "Catrom", "-resize", "400%",
                        "-bordercolor", "white", "-border", "20", path],
                       input=image.rgb, check=True)
        return subprocess.run(["tesseract", path, "stdout", "-l", "deu", "--psm", page_mode],
                              capture_output=True, text=True, check=True).stdout


def words_drawn(image, box):
    """The words that OCR reads in one line in box (x, y, width, height) of the image. A glyph
    that is not drawn splits its word or changes it."""
    return _ocr(image.crop(*box), "7").split()


def lines_drawn(image):
    """The lines of text that OCR reads in the image, a block of them (a menu, say), each with
    its words joined by one space."""
    lines = (" ".join(line.split()) for line in _ocr(image, "6").splitlines())
    return [line for line in lines if line]
