.pragma library

// The part of [a, b] that t has crossed, eased in and out.
function phase(t, a, b) {
    const x = Math.max(0, Math.min(1, (t - a) / (b - a)))
    return x * x * (3 - 2 * x)
}

function mix(a, b, x) {
    return a + (b - a) * x
}
