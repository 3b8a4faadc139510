import { createSlice, type PayloadAction } from '@reduxjs/toolkit';

/** The session marker: the signed-in account's refresh token, or absent. Only ever tested for presence. */
export interface AuthState {
  value?: string;
}

const initialState: AuthState = {};

export const authSlice = createSlice({
  name: 'user',
  initialState,
  reducers: {
    saveUser(state, action: PayloadAction<string | undefined | null>) {
      if (typeof action.payload === 'string') state.value = action.payload;
      else delete state.value;
    },
  },
});

export const { saveUser } = authSlice.actions;
export default authSlice.reducer;
