# Twips to pixels for the checks, at 96 dots per inch, as the front ends place what the design
# gives in twips (ui/twips.h): to the nearest pixel, halves up.
TWIPS_PER_PIXEL = 15


def px(twips):
    return int(twips / TWIPS_PER_PIXEL + 0.5)
