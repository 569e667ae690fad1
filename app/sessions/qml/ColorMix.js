.pragma library

// Colour arithmetic of the home page's animated looks.

// Channel by channel from `a` (t = 0) to `b` (t = 1).
function blend(a, b, t) {
    return Qt.rgba(a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t)
}

// `c` with its opacity scaled by `alpha`.
function withAlpha(c, alpha) {
    return Qt.rgba(c.r, c.g, c.b, c.a * alpha)
}

// `top` at its opacity laid over `bottom`.
function over(top, bottom) {
    const a = top.a + bottom.a * (1 - top.a)
    if (a <= 0)
        return Qt.rgba(0, 0, 0, 0)
    const mix = (t, b) => (t * top.a + b * bottom.a * (1 - top.a)) / a
    return Qt.rgba(mix(top.r, bottom.r), mix(top.g, bottom.g), mix(top.b, bottom.b), a)
}
