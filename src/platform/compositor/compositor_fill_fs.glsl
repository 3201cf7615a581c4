// A path's fill, after the stencil has counted its winding.
out vec4 fragColour;
uniform vec4 uColour;  // premultiplied, opacity included

void main() { fragColour = uColour; }
