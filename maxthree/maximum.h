// maximum: the largest of three values of any one type, written once as a template. The type
// needs only copying and a greater-than comparison; where several values share the largest,
// the earliest of them is the one returned.
#pragma once

template <typename T>
T maximum(T value1, T value2, T value3)
{
    T maximumValue = value1;
    if (value2 > maximumValue) {
        maximumValue = value2;
    }
    if (value3 > maximumValue) {
        maximumValue = value3;
    }
    return maximumValue;
}
